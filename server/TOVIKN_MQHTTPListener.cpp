// The HTTP front end. Until its listener is built, starting it reports that HTTP is not
// supported, so that the server's start with -w fails with that code instead of pretending.
#include "TOVIKN_MQHTTPListener.h"

#include <nng/nng.h>

TOVIKN_MQHTTPListener::~TOVIKN_MQHTTPListener()
{
    stop();
}

int32_t TOVIKN_MQHTTPListener::start(const UT_StringHolder&, int32_t, int32_t,
                                     TOVIKN_MQEventQueues*)
{
    return NNG_ENOTSUP;
}

void TOVIKN_MQHTTPListener::stop()
{
    myHTTPPort = 0;
}
