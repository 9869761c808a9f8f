// Without libFuzzer: runs the fuzz target over the seed corpus and over
// a fixed set of mutations of it (byte changes, cuts and insertions drawn
// from a seeded generator), so every build sees broken input.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [MUTATIONS]\n", argv[0]);
        return 2;
    }
    const int mutations = argc > 2 ? std::atoi(argv[2]) : 300;
    std::mt19937 rng(2026);
    size_t runs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), {});
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ++runs;
        for (int m = 0; m < mutations; ++m) {
            std::vector<uint8_t> input = seed;
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits && !input.empty(); ++e) {
                const size_t at = rng() % input.size();
                switch (rng() % 4) {
                case 0:
                    input[at] = static_cast<uint8_t>(rng());
                    break;
                case 1:
                    input[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                    break;
                case 2:
                    input.resize(at);
                    break;
                default:
                    input.insert(input.begin() + static_cast<long>(at), static_cast<uint8_t>(rng()));
                    break;
                }
            }
            LLVMFuzzerTestOneInput(input.data(), input.size());
            ++runs;
        }
    }
    std::printf("%zu inputs read, no fault\n", runs);
    return runs > 0 ? 0 : 1;
}
