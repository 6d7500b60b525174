#include "Programs.h"

const TProgramStep BasicProgram[10] = {
    {10000.0L, 10, "10000"},
    {5000.0L, 20, "5000"},
    {1800.0L, 30, "1800"},
    {1500.0L, 40, "1500"},
    {690.0L, 50, "690"},
    {650.0L, 60, "650"},
    {600.0L, 70, "600"},
    {465.0L, 80, "465"},
    // Two point one six five and two point zero zero eight hertz, as the
    // windows show them. The oscillators advance by whole table entries, so
    // both of these steps sound at about 2 Hz.
    {2.165L, 90, "2.165"},
    {2.008L, 100, "2.008"},
};

const TProgramStep BxProgram[2] = {
    {2128.0L, 50, "2128"},
    {3713.0L, 100, "3713"},
};

namespace {

const TProgram AllPrograms[] = {
    {"basic", "Varden alap", BasicProgram},
    {"bx", "BX vírus ellen", BxProgram},
};

} // namespace

std::span<const TProgram> Programs() {
    return AllPrograms;
}

const TProgram* FindProgram(std::string_view Name) {
    for (const TProgram& P : AllPrograms)
        if (Name == P.Name)
            return &P;
    return nullptr;
}
