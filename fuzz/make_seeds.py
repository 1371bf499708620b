#!/usr/bin/env python3
"""Writes the seed corpora in corpus/<target>/ (run by hand when the formats change; the
output is committed). Valid examples plus the nasty inputs the tests already know."""
import base64
import json
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PNG = base64.b64encode(bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d49444154789c6360f8cfc0f01f0005000201e1ba8d2d0000000049454e44ae426082")).decode()


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def link_seed(ops):
    """ops: ("dg", octet, payload) | ("tick", ms) | ("reset", bool) | ("cmd", index, kind)
    | ("clear",) | ("started", bool). Laid out as FuzzedDataProvider reads them: payloads
    from the front, the small numbers from the back."""
    front, back = b"", []
    for op in ops:
        if op[0] == "dg":
            back += [0, op[1], len(op[2])]
            front += op[2]
        elif op[0] == "tick":
            back += [7]
            ms = op[1]
            back += list(struct.pack(">H", ms))  # two bytes, most significant consumed first
        elif op[0] == "reset":
            back += [8, 1 if op[1] else 0]
        elif op[0] == "cmd":
            back += [9, op[1], op[2]]
        elif op[0] == "clear":
            back += [10]
        elif op[0] == "started":
            back += [11, 1 if op[1] else 0]
    return front + bytes(reversed(back))


def mac(n):
    return bytes.fromhex("aabbcc0000") + bytes([n])


def link():
    keep = lambda n, battery=80: bytes([100]) + mac(n) + bytes([battery])
    press = lambda n: bytes([101]) + mac(n)
    write("fuzz_link_datagrams", "four_buzzers_one_round",
          link_seed([("dg", n, keep(n)) for n in range(1, 5)] + [("tick", 50), ("started", True), ("reset", False),
                    ("tick", 200), ("dg", 2, press(2)), ("dg", 3, press(3)), ("cmd", 0, 0), ("tick", 40000)]))
    write("fuzz_link_datagrams", "short_and_zero_mac",
          link_seed([("dg", 9, bytes([100])), ("dg", 9, bytes([100]) + bytes(6)), ("dg", 9, bytes([101, 1, 2])),
                     ("dg", 9, bytes([102]) + mac(9)), ("dg", 9, b"")]))
    write("fuzz_link_datagrams", "same_mac_new_address",
          link_seed([("dg", 5, keep(5)), ("dg", 6, keep(5)), ("dg", 6, press(5)), ("tick", 36000), ("dg", 5, press(5))]))
    write("fuzz_link_datagrams", "blink_and_lock",
          link_seed([("dg", 1, keep(1, 250)), ("dg", 2, keep(2)), ("reset", True), ("dg", 1, press(1)), ("cmd", 0, 1),
                     ("cmd", 1, 4), ("clear",), ("tick", 5000)]))


def json_readers():
    question = {"questionText": "Was ist die Hauptstadt von Portugal?", "explanation": "Am Tejo.",
                "imagePath": "asset:assets/images/logo.png",
                "answers": [{"text": "Lissabon", "isCorrect": True}, {"text": "Porto", "isCorrect": False}]}
    write("fuzz_json_readers", "question", "0" + json.dumps(question))
    write("fuzz_json_readers", "question_music", "0" + json.dumps(
        {"questionText": "Welches Lied?", "audioPath": "/x/y.mp3", "audioStartSec": 12.5, "audioEndSec": 1e308}))
    write("fuzz_json_readers", "question_wrong_types", "0" + json.dumps(
        {"questionText": 5, "answers": {"text": None}, "audioStartSec": "x"}))
    write("fuzz_json_readers", "catalogs", "1" + json.dumps(
        [{"id": "1767225600000", "name": "Quiz", "createdAt": "2024-06-11T14:05:09.123456", "questions": [question]},
         {"id": "2", "name": "Ohne Datum", "createdAt": "gestern"}]))
    write("fuzz_json_readers", "dalli_catalogs", "2" + json.dumps(
        [{"id": "3", "name": "Tiere", "createdAt": "2026-03-29T02:30:00", "images": [
            {"id": "a", "imagePath": "/tmp/a.png", "answer": "Hund", "hint": "Bellt."}, {"answer": "Katze"}]}]))
    write("fuzz_json_readers", "history", "3" + json.dumps(
        [{"playedAt": "2026-10-25T02:30:00+02:00", "catalogName": "Quiz",
          "teams": [{"name": "Rot", "color": 4294901760, "points": -3}, {"name": "Blau", "color": -1, "points": 2}],
          "questionResults": [{"questionText": "?", "teamName": "Rot", "teamColor": 4294901760,
                               "answerChosen": "A", "correct": True}, {"questionText": "!", "unanswered": True}]}]))
    write("fuzz_json_readers", "library_index", "4" + open(os.path.join(HERE, "..", "tools", "vendor_sim", "samples",
                                                                     "index.json")).read())
    write("fuzz_json_readers", "library_index_bad", "4" + json.dumps(
        [{"id": 1, "name": "x", "type": "questions", "url": "file:///etc/passwd", "questionCount": 1.5}]))
    write("fuzz_json_readers", "generation_ok", "5" + json.dumps(
        {"ok": True, "result": "```json\n" + json.dumps([question]) + "\n```"}))
    write("fuzz_json_readers", "generation_error", "5" + json.dumps({"ok": False, "error": "Kontingent erschöpft"}))
    write("fuzz_json_readers", "version", "6" + json.dumps(
        {"version": "1.10.0-beta+7", "download_url": "https://example.invalid/x", "changelog": "Neu"}))
    write("fuzz_json_readers", "deep_nesting", "1" + "[" * 5000 + "]" * 5000)
    write("fuzz_json_readers", "bad_utf8", b"3[{\"teams\":[{\"name\":\"\xff\xfe\xc3\"}]}]")
    write("fuzz_json_readers", "big_numbers", "3" + json.dumps(
        [{"teams": [{"name": "x", "color": 1e400 if False else 18446744073709551616, "points": -9223372036854775809}]}]))


def exchange():
    q = {"questionText": "Welches Tier?", "imageFileName": "hund.png", "imageData": PNG,
         "answers": [{"text": "Hund", "isCorrect": True}]}
    write("fuzz_exchange_import", "questions_with_image", "0" + json.dumps([q, dict(q, questionText="Noch eins")]))
    write("fuzz_exchange_import", "questions_hostile_names", "0" + json.dumps([
        dict(q, imageFileName="../../outside.png"), dict(q, imageFileName="/etc/passwd"),
        dict(q, imageFileName="..\\..\\win.png"), dict(q, imageFileName=".."),
        {"questionText": "Pfad ohne Daten", "imagePath": "/etc/hostname", "audioPath": "/etc/passwd"},
        {"questionText": "Audio", "audioFileName": "lied\u0000.mp3", "audioData": "!!kein base64!!"}]))
    d = {"name": "Tiere", "images": [{"answer": "Hund", "hint": "Bellt", "imageFileName": "hund bild.png",
                                      "imageData": PNG}]}
    write("fuzz_exchange_import", "dalli_catalog", "1" + json.dumps(d))
    write("fuzz_exchange_import", "dalli_images_hostile", "2" + json.dumps(
        {"images": [{"answer": "x", "imageFileName": "../../x.png", "imageData": PNG},
                    {"answer": "y", "imagePath": "/etc/hostname"}]}))
    write("fuzz_exchange_import", "library_questions", "3" + json.dumps([q]))
    write("fuzz_exchange_import", "library_dalli", "4" + json.dumps(d))
    write("fuzz_exchange_import", "not_a_list", "0" + json.dumps({"questionText": "?"}))


def cbor_text(s):
    b = s.encode()
    return (bytes([0x60 + len(b)]) if len(b) < 24 else bytes([0x78, len(b)])) + b


def preferences():
    entries = [(cbor_text("lock_after_wrong"), b"\xf5"), (cbor_text("answer_time"), b"\x18\x1e"),
               (cbor_text("question_catalogs"), cbor_text("[]"))]
    valid = bytes([0xa0 + len(entries)]) + b"".join(k + v for k, v in entries)
    write("fuzz_preferences", "valid", valid)
    write("fuzz_preferences", "truncated", valid[:-3])
    write("fuzz_preferences", "empty", b"")
    write("fuzz_preferences", "json_not_cbor", '{"lock_after_wrong": true}')
    write("fuzz_preferences", "not_a_map", b"\x83\x01\x02\x03")
    write("fuzz_preferences", "odd_values", bytes([0xa3]) + cbor_text("a") + b"\xfb" + struct.pack(">d", 1.5)
          + cbor_text("b") + b"\x1b" + struct.pack(">Q", 2**63) + b"\x01" + b"\xf6")


def web_buzzer():
    join = lambda c, n, name: bytes([c]) + json.dumps({"type": "join", "id": "%032x" % n, "name": name, "pin": ""}).encode()
    write("fuzz_web_buzzer_messages", "join_press_alive", b"\n".join([
        join(0, 1, "Füchse"), join(1, 2, "füchse"), bytes([0]) + b'{"type":"press"}',
        bytes([1]) + b'{"type":"alive","visible":false,"battery":55}', bytes([4, 30]), bytes([0]) + b'{"type":"press"}']))
    write("fuzz_web_buzzer_messages", "too_many_and_back", b"\n".join(
        [join(i % 4, i, "Team") for i in range(6)] + [bytes([4, 130]), join(0, 1, "wieder da")]))
    write("fuzz_web_buzzer_messages", "hostile", b"\n".join([
        bytes([0]) + b'{"type":"press"}', join(1, 3, "\u0000\u202e<script>" + "x" * 60),
        bytes([1]) + b'{"type":"admin"}', bytes([2]) + b'[1,2]', bytes([3]) + b'{"type":"join","id":"../../x"}',
        bytes([2]) + b"{" * 3000]))


if __name__ == "__main__":
    shutil.rmtree(os.path.join(HERE, "corpus"), ignore_errors=True)
    link()
    json_readers()
    exchange()
    preferences()
    web_buzzer()
