/// Posting to a message-queue server from a client program.
///
/// Each call builds a POST (type 3) to the named client with the text as its payload string and
/// sends it over its own REQ connection to "tcp://host:port":
///
///     int32_t code = TOVIKN_postMessage("127.0.0.1", port, "worker-3", "job 17", 2000);
///
///     TOVIKN_MessageNNG* answer = TOVIKN_requestPost("127.0.0.1", port, "worker-3", "ping", 2000);
///     if (answer->error() == 0 && answer->type() == TOVIKN_MSG_REPLY) ...
///     TOVIKN_deleteMessage(answer);
///
///     TOVIKN_MessageNNG* later = TOVIKN_postAsync("127.0.0.1", port, "worker-3", "ping", -1);
///     while (!later->isAsyncIdle()) ... do other work
///     later->waitAsync();
///
/// Timeouts are in milliseconds; a negative timeout keeps NNG's default (no limit).
#pragma once

#include "TOVIKN_MessageNNG.h"

#include <cstdint>

class UT_TextBuffer;

/// Empties the buffer (unless it is locked) and writes "tcp://host:port" into it.
void TOVIKN_formatAddress(UT_TextBuffer& address, const UT_StringHolder& host, uint16_t port);

/// Posts the text to the named client without waiting for an answer. Returns the send's code.
int32_t TOVIKN_postMessage(const UT_StringHolder& host, uint16_t port, const UT_StringHolder& name,
                           const UT_StringHolder& text, int32_t timeoutMs);

/// Posts the text with the reply flag and waits for the answer: a REPLY (12) with the
/// addressee's payload, UNKNOWN_CLIENT (10) or CLIENT_GONE (11). The record's error field holds
/// the code of the exchange. The caller owns the record.
TOVIKN_MessageNNG* TOVIKN_requestPost(const UT_StringHolder& host, uint16_t port,
                                      const UT_StringHolder& name, const UT_StringHolder& text,
                                      int32_t timeoutMs);

/// Posts the text with the reply flag and collects the answer in the background. The record's
/// error field holds the code of the send; the caller polls isAsyncIdle and then calls
/// waitAsync, or cancelAsync. The caller owns the record.
TOVIKN_MessageNNG* TOVIKN_postAsync(const UT_StringHolder& host, uint16_t port,
                                    const UT_StringHolder& name, const UT_StringHolder& text,
                                    int32_t timeoutMs);
