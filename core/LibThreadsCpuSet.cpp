#include "core/LibThreadsCpuSet.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string FirstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool ParseWhole(const std::string& text, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() && *end == 0;
}

// The group and its ancestors up to the root: "/a/b" gives "/a/b", "/a", "".
std::vector<std::string> GroupAndAncestors(std::string group) {
    std::vector<std::string> chain;
    while (!group.empty() && group.back() == '/') group.pop_back();
    for (;;) {
        chain.push_back(group);
        const size_t slash = group.rfind('/');
        if (group.empty() || slash == std::string::npos) break;
        group.resize(slash);
    }
    return chain;
}

int Tighter(int limit, int other) { return other > 0 && (limit == 0 || other < limit) ? other : limit; }

int V2Limit(const std::string& group, const std::string& root) {
    int limit = 0;
    for (const std::string& g : GroupAndAncestors(group))
        limit = Tighter(limit, ProcessorsFromCpuMax(FirstLineOf(root + g + "/cpu.max")));
    return limit;
}

int V1Limit(const std::string& folder, const std::string& group) {
    int limit = 0;
    for (const std::string& g : GroupAndAncestors(group)) {
        long long quota = 0, period = 0;
        if (ParseWhole(FirstLineOf(folder + g + "/cpu.cfs_quota_us"), quota) &&
            ParseWhole(FirstLineOf(folder + g + "/cpu.cfs_period_us"), period))
            limit = Tighter(limit, ProcessorsFromCfsQuota(quota, period));
    }
    return limit;
}

int AffinityProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    // A mask wider than cpu_set_t, or no answer: the machine's count.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

} // namespace

int ProcessorsFromCfsQuota(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<int>(std::min<long long>((quota + period - 1) / period, 1 << 20));
}

int ProcessorsFromCpuMax(const std::string& text) {
    std::istringstream in(text);
    std::string quota, period;
    if (!(in >> quota >> period)) return 0;
    long long q = 0, p = 0;
    if (quota == "max" || !ParseWhole(quota, q) || !ParseWhole(period, p)) return 0;
    return ProcessorsFromCfsQuota(q, p);
}

int CgroupProcessorLimit(const std::string& selfCgroup, const std::string& mountRoot) {
    int limit = 0;
    std::istringstream lines(selfCgroup);
    std::string line;
    // Lines are "id:controllers:path"; v2 has id 0 and no controllers, v1 names "cpu" among them.
    while (std::getline(lines, line)) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            limit = Tighter(limit, V2Limit(group, mountRoot));
            continue;
        }
        std::istringstream names(controllers);
        std::string name;
        while (std::getline(names, name, ','))
            if (name == "cpu") {
                // Mounted as "cpu" or "cpu,cpuacct"; inside a container the group's own folder is
                // often the mount's root, so the root itself is looked at too.
                for (const char* folder : {"/cpu", "/cpu,cpuacct"}) {
                    limit = Tighter(limit, V1Limit(mountRoot + folder, group));
                    limit = Tighter(limit, V1Limit(mountRoot + folder, ""));
                }
            }
    }
    return limit;
}

int ProcessorCount(const std::string& selfCgroup, const std::string& mountRoot) {
    int n = AffinityProcessors();
    const int quota = CgroupProcessorLimit(selfCgroup, mountRoot);
    if (quota > 0) n = std::min(n, quota);
    return std::max(1, n);
}

int UsableProcessors() {
    std::ifstream in("/proc/self/cgroup");
    std::stringstream text;
    text << in.rdbuf();
    return ProcessorCount(text.str(), "/sys/fs/cgroup");
}
