// link_client SOCKET COMMAND...: speaks the remote-control protocol of the camera plug-in as an
// outside program does and makes its shared block (the plug-in's shared name unless told: "/QZ5LINK",
// or in a test run the run's own, "/" + VELMORIX_TEST_LINK_BLOCK). It reads and writes the block it
// was told, else the first that is there and the user's: the user's own name ("/QZ5LINK" + user
// id), the shared name, then the block the program made, whose name stands in the notice beside
// the socket (SOCKET + ".block"). Each command prints one line:
//   block NAME          the block's name from now on ("/QZ5LINK1000")     -> "block"
//   create SIZE MODE    a new block (mode in octal), the ready flag 0     -> "created" | "failed"
//   shrink SIZE         cuts the block to SIZE bytes, as a hostile client -> "shrunk" | "failed"
//   unlink              removes the block                                 -> "unlinked"
//   send CODE TEXT      one request (code in hex, "-" for no text), a connection of its own
//                                                                         -> "answer N" | "refused"
//   raw HEX             these bytes as they stand, then waits for an answer -> "answer N" | "refused"
//   text                the ready flag and the text at 16                 -> "ready R length L TEXT"
//   floats N            N singles from 16                                 -> "floats A B ..."
//   put I VALUE         single VALUE at 16 + 4 I                          -> "put"
//   generic W           broadcasts "QZ_GENERIC" with W                    -> "generic ANSWERS..."
//   nobody              the following commands run as the user nobody     -> "nobody" | "root only"
//   announced           the name the notice gives                         -> "announced NAME" | "no notice"
#include "views/platform/RegisteredMessages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlockSize = 320024;
std::string SharedBlockName() {
    const char* test = std::getenv("VELMORIX_TEST_LINK_BLOCK");
    return "/" + std::string(test != nullptr && *test != 0 ? test : "QZ5LINK");
}

std::string gBlock = SharedBlockName();
bool gBlockTold = false;
std::string gNotice;

int Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes and reads the int32 answer; false when the link closed or said nothing.
bool Exchange(const std::string& path, const std::string& bytes, int32_t& answer) {
    const int fd = Connect(path);
    if (fd < 0) return false;
    bool ok = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    unsigned char reply[4];
    size_t got = 0;
    while (ok && got < sizeof reply) {
        pollfd p{fd, POLLIN, 0};
        ok = poll(&p, 1, 10000) == 1;
        const ssize_t n = ok ? recv(fd, reply + got, sizeof reply - got, 0) : -1;
        ok = n > 0;
        if (ok) got += static_cast<size_t>(n);
    }
    close(fd);
    if (ok) answer = static_cast<int32_t>(reply[0] | reply[1] << 8 | reply[2] << 16 | static_cast<uint32_t>(reply[3]) << 24);
    return ok;
}

void PutLE32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

// The name in the notice, with its "/"; empty when there is no notice of this user's or it names
// no block. The notice is a small plain file in the user's private runtime folder.
std::string AnnouncedBlock() {
    const int fd = open(gNotice.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    struct stat info {};
    char text[256];
    ssize_t length = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
        length = read(fd, text, sizeof text);
    close(fd);
    if (length <= 0 || static_cast<size_t>(length) == sizeof text) return {};
    std::string name(text, static_cast<size_t>(length));
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return {};
    return "/" + name;
}

// A block of this user's, open to nobody else, of the protocol's size; -1 for anything else.
int OpenOwnBlock(const std::string& name) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 077) != 0 ||
        info.st_size != static_cast<off_t>(kBlockSize)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The block a request's answer is read from: the one told, else the first of this user's.
uint8_t* Block() {
    int fd = -1;
    if (gBlockTold) {
        fd = shm_open(gBlock.c_str(), O_RDWR, 0);
    } else {
        for (const std::string& name : {SharedBlockName() + std::to_string(getuid()), SharedBlockName(),
                                        AnnouncedBlock()})
            if (!name.empty() && (fd = OpenOwnBlock(name)) >= 0) break;
    }
    if (fd < 0) return nullptr;
    void* view = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return view == MAP_FAILED ? nullptr : static_cast<uint8_t*>(view);
}

// The request's answer, or "refused" when the link closed without one.
void PrintExchange(const std::string& path, const std::string& bytes) {
    int32_t answer = 0;
    if (Exchange(path, bytes, answer)) std::printf("answer %d\n", answer);
    else std::printf("refused\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string socketPath = argv[1];
    gNotice = socketPath + ".block";
    std::vector<std::string> args(argv + 2, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& command = args[i];
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (command == "create") {
            const size_t size = std::strtoul(next().c_str(), nullptr, 10);
            const mode_t mode = static_cast<mode_t>(std::strtoul(next().c_str(), nullptr, 8));
            shm_unlink(gBlock.c_str());
            const int fd = shm_open(gBlock.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            const bool ok = fd >= 0 && fchmod(fd, mode) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
            if (fd >= 0) close(fd);
            std::printf(ok ? "created\n" : "failed\n");
        } else if (command == "block") {
            gBlock = next();
            gBlockTold = true;
            std::printf("block\n");
        } else if (command == "announced") {
            const std::string name = AnnouncedBlock();
            if (name.empty()) std::printf("no notice\n");
            else std::printf("announced %s\n", name.c_str());
        } else if (command == "shrink") {
            const off_t size = static_cast<off_t>(std::strtoul(next().c_str(), nullptr, 10));
            const int fd = shm_open(gBlock.c_str(), O_RDWR, 0);
            const bool ok = fd >= 0 && ftruncate(fd, size) == 0;
            if (fd >= 0) close(fd);
            std::printf(ok ? "shrunk\n" : "failed\n");
        } else if (command == "unlink") {
            shm_unlink(gBlock.c_str());
            std::printf("unlinked\n");
        } else if (command == "send") {
            const uint32_t code = static_cast<uint32_t>(std::strtoul(next().c_str(), nullptr, 16));
            std::string text = next();
            if (text == "-") text.clear();
            std::string frame;
            PutLE32(frame, code);
            PutLE32(frame, static_cast<uint32_t>(text.size()));
            frame += text;
            PrintExchange(socketPath, frame);
        } else if (command == "raw") {
            const std::string hex = next();
            std::string bytes;
            for (size_t k = 0; k + 1 < hex.size(); k += 2)
                bytes += static_cast<char>(std::strtoul(hex.substr(k, 2).c_str(), nullptr, 16));
            PrintExchange(socketPath, bytes);
        } else if (command == "text") {
            const uint8_t* block = Block();
            if (block == nullptr) {
                std::printf("no block\n");
                continue;
            }
            int32_t ready = 0;
            std::memcpy(&ready, block, 4);
            const char* text = reinterpret_cast<const char*>(block + 16);
            const size_t length = strnlen(text, kBlockSize - 16);
            std::printf("ready %d length %zu %.40s\n", ready, length, text);
        } else if (command == "floats") {
            const int count = std::atoi(next().c_str());
            const uint8_t* block = Block();
            std::printf("floats");
            for (int k = 0; block != nullptr && k < count; ++k) {
                float value = 0;
                std::memcpy(&value, block + 16 + 4 * k, 4);
                std::printf(" %g", static_cast<double>(value));
            }
            std::printf("\n");
        } else if (command == "put") {
            const int index = std::atoi(next().c_str());
            const float value = std::strtof(next().c_str(), nullptr);
            if (uint8_t* block = Block()) std::memcpy(block + 16 + 4 * index, &value, 4);
            std::printf("put\n");
        } else if (command == "generic") {
            const intptr_t w = std::atoi(next().c_str());
            std::printf("generic");
            for (intptr_t answer : BroadcastSend("QZ_GENERIC", w, 0)) std::printf(" %lld", static_cast<long long>(answer));
            std::printf("\n");
        } else if (command == "nobody") {
            const bool ok = geteuid() == 0 && setgid(65534) == 0 && setuid(65534) == 0;
            std::printf(ok ? "nobody\n" : "root only\n");
        } else {
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
