#pragma once
// How many CPUs this process may use: the machine's cores are not it under taskset, in a Slurm
// task given a few CPUs of a large node, or in a container with a CPU quota.

namespace ambrel {

// The CPUs of the process's affinity mask, fewer when its cgroup's CPU quota (cgroup v2
// "cpu.max") allows less; at least 1.
unsigned UsableCpuCount();

}  // namespace ambrel
