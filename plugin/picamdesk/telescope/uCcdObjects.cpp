#include "plugin/picamdesk/telescope/uCcdObjects.h"

#include "plugin/devices/uUgcPositions.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kRecords = 13226, kRecordSize = 16, kIcBase = 7840, kUgcCount = 12921;

// The record of each Messier object: its NGC number, or kIcBase + its IC number; 0 for none.
constexpr std::array<int, 111> kMessierRecords = {
    0,    1952, 7089, 5272, 6121, 5904, 6405, 6475, 6523, 6333, 6254, 6705, 6218, 6205, 6402, 7078, 6611,
    6618, 6613, 6273, 6514, 6531, 6656, 6494, 6603, kIcBase + 4725, 6694, 6853, 6626, 6913, 7099, 224, 221,
    598,  1039, 2168, 1960, 2099, 1912, 7092, 0,    2287, 1976, 1982, 2632, 0,    2437, 2422, 2548, 4472,
    2323, 5194, 7654, 5024, 6715, 6809, 6779, 6720, 4579, 4621, 4649, 4303, 6266, 5055, 4826, 3623, 3627,
    2682, 4590, 6637, 6681, 6838, 6981, 6994, 628,  6864, 650,  1068, 2068, 1904, 6093, 3031, 3034, 5236,
    4374, 4382, 4406, 4486, 4501, 4552, 4569, 4548, 6341, 2447, 4736, 3351, 3368, 3587, 4192, 4254, 4321,
    5457, 5457, 581,  4594, 3379, 4258, 6171, 3556, 3992, 205};

struct TObjectFile {
    bool read = false;
    std::vector<char> bytes;
};

TObjectFile& File() {
    static TObjectFile file;
    return file;
}

const std::vector<char>& Records(const std::string& folder) {
    TObjectFile& file = File();
    if (!file.read) {
        file.read = true;
        std::ifstream in(folder + "qzdemo2.dat", std::ios::binary);
        file.bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    return file.bytes;
}

int32_t Int32At(const char* p) {
    int32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

void ForgetObjectFile() { File() = TObjectFile{}; }

bool ObjectCoordinates(const std::string& folder, char kind, int number, double& raHours, double& magnitude,
                       double& dec) {
    raHours = dec = 0;
    magnitude = 99;
    kind = static_cast<char>(std::toupper(static_cast<unsigned char>(kind)));
    if (kind == 'U') {
        if (number < 1 || number > kUgcCount) return false;
        double ra = 0;
        UgcPosition(number, ra, dec);
        raHours = ra / 15;
        return ra != 0 || dec != 0;
    }
    int record = number;
    if (kind == 'M') {
        if (number < 1 || number > 110) return false;
        if (number == 45) {
            raHours = 3.783;
            dec = 24.127;
            return true;
        }
        record = kMessierRecords[static_cast<size_t>(number)];
    } else if (kind == 'I') {
        record = number + kIcBase;
    }
    if (record < 1 || record > kRecords) return false;
    const std::vector<char>& bytes = Records(folder);
    if (bytes.size() < static_cast<size_t>(record) * kRecordSize) return false;
    const char* r = bytes.data() + static_cast<size_t>(record - 1) * kRecordSize;
    raHours = Int32At(r) * 0.000001 / 15;
    dec = Int32At(r + 4) * 0.000001;
    const int m = static_cast<unsigned char>(r[15]) & 15;
    magnitude = m == 0 ? 99 : m;
    return true;
}
