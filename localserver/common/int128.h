#pragma once

// 128-bit integers for decimal(38) values; __extension__ because -Wpedantic has no __int128.
namespace qsrv {

__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

}  // namespace qsrv
