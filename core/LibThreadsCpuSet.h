#pragma once
// How many processors this process may really use. The machine's processor count overstates it
// under a CPU set (taskset, containers, CI runners) or a control group's CPU-time quota; a pool
// sized from it would time-slice its workers on fewer processors.
#include <string>

// The processors of the affinity mask, lowered to a control group's CPU quota when one is set;
// at least 1.
int UsableProcessors();
// The same for the given text of /proc/self/cgroup and folder the cgroup file systems are mounted on.
int ProcessorCount(const std::string& selfCgroup, const std::string& mountRoot);

// The processors a cgroup v2 "cpu.max" text ("max 100000", "150000 100000") allows: the quota over
// the period, rounded up; 0 when there is no limit or the text is not understood.
int ProcessorsFromCpuMax(const std::string& text);
// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us (a quota of -1 means none).
int ProcessorsFromCfsQuota(long long quota, long long period);
// The tightest CPU quota on the process's group or any group above it, given the text of
// /proc/self/cgroup and the folder the cgroup file systems are mounted on; 0 when none is set.
int CgroupProcessorLimit(const std::string& selfCgroup, const std::string& mountRoot);
