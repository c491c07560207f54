#include "UT_SocketError.h"

#include <cerrno>
#include <netdb.h>

namespace
{
/// The numbers with a text of their own, in order.
struct utErrorText
{
    int32_t code;
    const char* text;
};

constexpr utErrorText theErrorTexts[] = {
    {10004, "EINTR: Signal Interruption"},
    {10009, "EBADF: Bad socket descriptor"},
    {10013, "EACCES: Access denied"},
    {10014, "EFAULT: Invalid name for address space"},
    {10022, "EINVAL: The socket is already bound to an address"},
    {10024, "WSAEMFILE"},
    {10035, "EWOULDBLOCK: The operation would block the process."},
    {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"},
    {10038, "ENOTSOCK: S is not a Socket"},
    {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "EOPNOTSUPP: This operation is not supported."},
    {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},
    {10048, "EADDRINUSE: The address is already in use"},
    {10049, "EADDRNOTAVAIL: The address is not available on this machine."},
    {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},
    {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},
    {10060, "ETIMEDOUT: Time out error"},
    {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"},
    {10066, "WSAENOTEMPTY"},
    {10067, "WSAEPROCLIM"},
    {10068, "WSAEUSERS"},
    {10069, "WSAEDQUOT"},
    {10070, "WSAESTALE"},
    {10071, "WSAEREMOTE"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},
    {10101, "WSAEDISCON"},
    {10102, "WSAENOMORE"},
    {10103, "WSAECANCELLED"},
    {10104, "WSAEINVALIDPROCTABLE"},
    {10105, "WSAEINVALIDPROVIDER"},
    {10106, "WSAEPROVIDERFAILEDINIT"},
    {10107, "WSASYSCALLFAILURE"},
    {10108, "WSASERVICE_NOT_FOUND"},
    {10109, "WSATYPE_NOT_FOUND"},
    {10110, "WSA_E_NO_MORE"},
    {10111, "WSA_E_CANCELLED"},
    {10112, "WSAEREFUSED"},
    {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"},
    {11004, "WSANO_DATA"},
    {11005, "WSA_QOS_RECEIVERS"},
    {11006, "WSA_QOS_SENDERS"},
    {11007, "WSA_QOS_NO_SENDERS"},
    {11008, "WSA_QOS_NO_RECEIVERS"},
    {11009, "WSA_QOS_REQUEST_CONFIRMED"},
    {11010, "WSA_QOS_ADMISSION_FAILURE"},
    {11011, "WSA_QOS_POLICY_FAILURE"},
    {11012, "WSA_QOS_BAD_STYLE"},
    {11013, "WSA_QOS_BAD_OBJECT"},
    {11014, "WSA_QOS_TRAFFIC_CTRL_ERROR"},
    {11015, "WSA_QOS_GENERIC_ERROR"},
    {11016, "WSA_QOS_ESERVICETYPE"},
    {11017, "WSA_QOS_EFLOWSPEC"},
    {11018, "WSA_QOS_EPROVSPECBUF"},
    {11019, "WSA_QOS_EFILTERSTYLE"},
    {11020, "WSA_QOS_EFILTERTYPE"},
    {11021, "WSA_QOS_EFILTERCOUNT"},
    {11022, "WSA_QOS_EOBJLENGTH"},
    {11023, "WSA_QOS_EFLOWCOUNT"},
    {11024, "WSA_QOS_EUNKOWNPSOBJ"},
    {11025, "WSA_QOS_EPOLICYOBJ"},
    {11026, "WSA_QOS_EFLOWDESC"},
    {11027, "WSA_QOS_EPSFLOWSPEC"},
    {11028, "WSA_QOS_EPSFILTERSPEC"},
    {11029, "WSA_QOS_ESDMODEOBJ"},
    {11030, "WSA_QOS_ESHAPERATEOBJ"},
    {11031, "WSA_QOS_RESERVED_PETYPE"},
};

static_assert(sizeof(theErrorTexts) / sizeof(theErrorTexts[0]) == 89);

/// errno values and the socket numbers they stand for.
struct utErrnoCode
{
    int error;
    int32_t code;
};

constexpr utErrnoCode theErrnoCodes[] = {
    {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},
    {EPERM, 10013},           {EFAULT, 10014},          {EINVAL, 10022},
    {EMFILE, 10024},          {ENFILE, 10024},          {EAGAIN, 10035},
    {EINPROGRESS, 10036},     {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},      {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},      {EPIPE, 10054},           {ENOBUFS, 10055},
    {ENOMEM, 10055},          {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
    {EUSERS, 10068},          {EDQUOT, 10069},          {ESTALE, 10070},
    {EREMOTE, 10071},         {ECANCELED, 10103},
};
} // namespace

const char* UTwinsockErrorText(int32_t code)
{
    // The table is sorted: a binary search over 89 rows.
    int lo = 0;
    int hi = static_cast<int>(sizeof(theErrorTexts) / sizeof(theErrorTexts[0]));
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if (theErrorTexts[mid].code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < static_cast<int>(sizeof(theErrorTexts) / sizeof(theErrorTexts[0])) &&
        theErrorTexts[lo].code == code)
        return theErrorTexts[lo].text;
    return "Unknown error.";
}

int32_t UTsocketErrorFromErrno(int error)
{
    if (error == 0)
        return 0;
    // EWOULDBLOCK and ENOTSUP are other names of EAGAIN and EOPNOTSUPP on this platform.
    for (const utErrnoCode& row : theErrnoCodes)
        if (row.error == error)
            return row.code;
    return UT_WSASYSCALLFAILURE;
}

int32_t UTconnectErrorFromErrno(int error)
{
    if (error == EINPROGRESS)
        return UT_WSAEWOULDBLOCK;
    return UTsocketErrorFromErrno(error);
}

int32_t UTsocketErrorFromResolver(int eai)
{
    switch (eai)
    {
    case 0:
        return 0;
    case EAI_NONAME:
        return UT_WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return UT_WSATRY_AGAIN;
    case EAI_FAIL:
        return UT_WSANO_RECOVERY;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return UT_WSANO_DATA;
    case EAI_BADFLAGS:
        return UT_WSAEINVAL;
    case EAI_FAMILY:
        return 10047;
    case EAI_SOCKTYPE:
        return 10044;
    case EAI_SERVICE:
        return 10109;
    case EAI_MEMORY:
        return 8; // not enough memory: the resolver's own number for it
    case EAI_OVERFLOW:
        return 10014;
    case EAI_SYSTEM:
        return UTsocketErrorFromErrno(errno);
    default:
        return UT_WSANO_RECOVERY;
    }
}
