// hrir_generator SOFA-FILE OUTPUT.cpp: writes the engine's impulse-response table.
#include <cstdio>
#include <exception>
#include <fstream>

#include "hrir_generator.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOFA-FILE OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    try {
        // The table is built and formatted before the output is opened, so an unreadable SOFA file
        // leaves an existing output file untouched.
        const std::string source = hrir_generator::formatSource(hrir_generator::buildTable(argv[1]));
        std::ofstream out(argv[2], std::ios::binary);
        out << source;
        // A failed open or write leaves the stream failed, so this one check covers both.
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
