/*
 * Points TZ at the local zone file once, and only when the environment leaves TZ unset.
 */
#include "common/processenv.h"

#include <cstdlib>
#include <ctime>

namespace processenv {

void settleLocalTimeZone()
{
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
    }
}

} // namespace processenv
