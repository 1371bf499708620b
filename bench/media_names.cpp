// Many embedded pictures of one name with different bytes in one exchange file (as a catalog
// made by a phone, every picture "image.jpg"): the import time for 1,000 and 2,000 of them,
// 20 KB each. Last line `import_ms_2000=…`.
#include <chrono>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "services/question_exchange.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("%7s %10s\n", "images", "import_ms");
    double last = 0;
    for (int count : {1'000, 2'000}) {
        QTemporaryDir documents;
        QByteArray doc = "[";
        for (int i = 0; i < count; ++i) {
            QByteArray picture(20 * 1024, char(i % 251));
            picture.replace(0, 8, QByteArray::number(i).rightJustified(8, '0'));
            if (i > 0)
                doc += ',';
            doc += R"({"questionText":"Q","answers":[],"imageData":")" + picture.toBase64()
                   + R"(","imageFileName":"image.jpg"})";
        }
        doc += ']';
        const auto t0 = std::chrono::steady_clock::now();
        const auto result = question_exchange::importDocument(doc, documents.path());
        last = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%7d %10.1f\n", int(result.questions.size()), last);
    }
    std::printf("import_ms_2000=%.1f\n", last);
    return 0;
}
