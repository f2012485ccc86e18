#pragma once
// The default locale set for one scope; the one before is put back at its end.

#include <QLocale>

namespace resbok::test {

class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(before_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    const QLocale before_;
};

} // namespace resbok::test
