#include "standin/loader/sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <memory>
#include <system_error>

namespace Loader {
namespace {

constexpr int ALLOWED[] = {
    // Memory.
    SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(munmap),
    // Time and waiting.
    SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(time), SCMP_SYS(nanosleep),
    SCMP_SYS(clock_nanosleep), SCMP_SYS(futex), SCMP_SYS(sched_yield), SCMP_SYS(restart_syscall),
    // Descriptors already held. None of these takes a path, or can shorten a region that the engine has mapped.
    SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(lseek),
    SCMP_SYS(fstat), SCMP_SYS(close), SCMP_SYS(sendto), SCMP_SYS(sendmsg), SCMP_SYS(recvmsg),
    // The start of a static C library.
    SCMP_SYS(arch_prctl), SCMP_SYS(set_tid_address), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(getrandom),
    SCMP_SYS(uname),
    // Its own signals, and its end.
    SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sigaltstack), SCMP_SYS(exit), SCMP_SYS(exit_group)};

/// Takes 0 or a negated error number, as libseccomp returns them.
void Require(int result) {
    if (result < 0)
        throw std::system_error(-result, std::generic_category(), "cannot set up the sandbox");
}

scmp_arg_cmp ArgumentIs(unsigned index, scmp_datum_t value) {
    return {index, SCMP_CMP_EQ, value, 0};
}

} // namespace

void EnterSandbox(int program) {
    // A core dump would be a file of the module's making, and a stuck module must not outlive the engine.
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_CORE, &none) != 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        Require(-errno);

    const std::unique_ptr<void, decltype(&seccomp_release)> filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)),
                                                                   seccomp_release);
    Require(filter ? 0 : -ENOMEM);
    Require(seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_NNP, 1));

    const auto allow = [&](int call, std::initializer_list<scmp_arg_cmp> conditions = {}) {
        Require(seccomp_rule_add_array(filter.get(), SCMP_ACT_ALLOW, call, conditions.size(), conditions.begin()));
    };
    for (const int call : ALLOWED)
        allow(call);
    // Aborting, and reading its own limits.
    allow(SCMP_SYS(tgkill), {ArgumentIs(0, getpid())});
    allow(SCMP_SYS(prlimit64), {ArgumentIs(0, 0), ArgumentIs(2, 0)});
    // A filter cannot see the path, but whatever else a module executed would be confined just as it is.
    allow(SCMP_SYS(execveat), {ArgumentIs(0, program), ArgumentIs(4, AT_EMPTY_PATH)});

    Require(seccomp_load(filter.get()));
}

} // namespace Loader
