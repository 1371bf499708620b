# One interface target that carries the language standard, warnings and Qt defines
# for every library, the program, the tools and every test.
add_library(pultara_common INTERFACE)
target_compile_features(pultara_common INTERFACE cxx_std_20)
target_compile_definitions(pultara_common INTERFACE
    PULTARA_VERSION="${PROJECT_VERSION}")
target_compile_options(pultara_common INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(PULTARA_WERROR)
    target_compile_options(pultara_common INTERFACE -Werror)
endif()
# Release builds get the usual hardening (what Debian's own packages are built with).
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT PULTARA_FUZZ)
    target_compile_options(pultara_common INTERFACE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
    target_link_options(pultara_common INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
if(PULTARA_SANITIZE)
    target_compile_options(pultara_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    target_link_options(pultara_common INTERFACE -fsanitize=address,undefined)
endif()
if(PULTARA_FUZZ)
    # Coverage for libFuzzer in every library; the fuzz targets add the fuzzer's main.
    # clang 14 cannot emit the function-type check's prologue next to coverage sections in
    # coroutines ("Cannot represent a difference across sections"), so that one check is off.
    target_compile_options(pultara_common INTERFACE -fsanitize=fuzzer-no-link,address,undefined
        -fno-sanitize=function -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(pultara_common INTERFACE -fsanitize=address,undefined)
endif()
if(COMMAND qcoro_enable_coroutines)
    qcoro_enable_coroutines()
endif()
