// Model files through d3d_model_load, then drawn on a device (every entry
// recorded into a mesh). A model that loads must write a text that loads
// back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/Graphics_3D_Model.h"
#include "tests/fuzz/Fuzz_Support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fuzz::TInFolder in;
    fuzz::StartDevice();
    const std::string path = fuzz::PutFile("model.txt", data, size);
    const int index = Model_Create();
    if (Model_Load(index, path)) {
        const std::string text = Model_Get(index)->FileText();
        const std::string again =
            fuzz::PutFile("again.txt", reinterpret_cast<const uint8_t*>(text.data()), text.size());
        C3D_Model reread;
        if (!reread.LoadFromFile(again) || reread.FileText() != text) {
            std::fprintf(stderr, "the model text written does not read back the same\n");
            std::abort();
        }
        Model_Draw(index, 1, 2, 3, -1);
    }
    Model_Destroy(index);
    return 0;
}
