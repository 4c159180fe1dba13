#pragma once
// Settings of the process that every program makes first thing in main.
namespace processenv {
// With TZ unset, the C library looks at /etc/localtime again for every local
// time it converts (a stat per date and time cell of a result); naming that
// file in TZ once makes it read it once. A TZ the user set is left alone.
void settleLocalTimeZone();
} // namespace processenv
