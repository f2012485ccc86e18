#pragma once
// Memory that runs out: while the object lives, the test program may take only a little more
// address space than it has now, so a large allocation fails with std::bad_alloc as it does on
// a machine out of memory. The sanitizers' allocators end the process instead (support/sanitizer.h).

#include <QtGlobal>

#include <sys/resource.h>

namespace resbok::test {

class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(quint64 moreBytes);
    ~AddressSpaceLimit() { lift(); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    // The previous limit again (before the test itself allocates for its checks).
    void lift();

private:
    rlimit old_ {};
    bool set_ = false;
};

} // namespace resbok::test
