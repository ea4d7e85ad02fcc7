// stub
#include <filesystem>
#include "host/authoring/indexed_png.hpp"
int main(int, char** argv) {
    retrace::host::authoring::IndexedImage img;
    img.width = 320; img.height = 200; img.pixels.assign(64000, 0); img.paletteSize = 256;
    for (int i = 0; i < 768; ++i) img.rgb[i] = static_cast<std::uint8_t>(i / 3);
    std::filesystem::path dir = argv[1];
    retrace::host::authoring::writeIndexedPng(dir / "picture.png", img);
    retrace::host::authoring::writeIndexedPng(dir / "font.png", img);
}
