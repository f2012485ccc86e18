#pragma once
// The modal results every dialog answers with (QDialog::done with these numbers).

namespace resbok::mr {

inline constexpr int None = 0;
inline constexpr int OK = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
inline constexpr int Close = 8;
inline constexpr int Continue = 11;

} // namespace resbok::mr
