/*
 * Maps string ids to the trace log's texts through a constant table of id and text pairs, searched
 * by binary search in LoadResourceString. Program strings and network error texts share the table
 * and its id space; each error text carries kErrorTextMarker in front and is returned with the
 * marker still attached. The search depends on the table staying in ascending id order, which the
 * static_assert checks when compiling.
 */
#include "base/trace/tracestrings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Sorted by id. The network texts begin with the marker (\xC2\xAE is "®" in UTF-8); "N" is
// no hex digit, so the escape ends before it.
constexpr std::pair<StringId, const char*> kStrings[] = {
    {kIdsFormatAccessDenied, "The following line formats ERROR_ACCESS_DENIED"},
    {kIdsTestedTimes, "This function has been tested %d times"},
    {kIdsTestedTime, "This function has been tested %d time"},
    {kIdsSampleComment, "This is a sample comment"},
    {kIdsSampleError, "A sample error message"},
    {kIdsTraceLogTitle, "Trace Log"},
    {kIdsEntriesDeleted, "Entries have been deleted from log (%d)"},
    {10004, "\xC2\xAENetwork error: interrupted function call"},
    {10009, "\xC2\xAENetwork error: bad file handle"},
    {10013, "\xC2\xAENetwork error: permission denied"},
    {10014, "\xC2\xAENetwork error: bad address"},
    {10022, "\xC2\xAENetwork error: invalid argument"},
    {10024, "\xC2\xAENetwork error: too many open sockets"},
    {10035, "\xC2\xAENetwork error: resource temporarily unavailable"},
    {10036, "\xC2\xAENetwork error: operation now in progress"},
    {10037, "\xC2\xAENetwork error: operation already in progress"},
    {10038, "\xC2\xAENetwork error: socket operation on nonsocket"},
    {10039, "\xC2\xAENetwork error: destination address required"},
    {10040, "\xC2\xAENetwork error: message too long"},
    {10041, "\xC2\xAENetwork error: protocol wrong type for socket"},
    {10042, "\xC2\xAENetwork error: bad protocol option"},
    {10043, "\xC2\xAENetwork error: protocol not supported"},
    {10044, "\xC2\xAENetwork error: socket type not supported"},
    {10045, "\xC2\xAENetwork error: operation not supported"},
    {10046, "\xC2\xAENetwork error: protocol family not supported"},
    {10047, "\xC2\xAENetwork error: address family not supported by protocol family"},
    {10048, "\xC2\xAENetwork error: address already in use"},
    {10049, "\xC2\xAENetwork error: cannot assign requested address"},
    {10050, "\xC2\xAENetwork error: network is down"},
    {10051, "\xC2\xAENetwork error: network is unreachable"},
    {10052, "\xC2\xAENetwork error: network dropped connection on reset"},
    {10053, "\xC2\xAENetwork error: software caused connection abort"},
    {10054, "\xC2\xAENetwork error: connection reset by peer"},
    {10055, "\xC2\xAENetwork error: no buffer space available"},
    {10056, "\xC2\xAENetwork error: socket is already connected"},
    {10057, "\xC2\xAENetwork error: socket is not connected"},
    {10058, "\xC2\xAENetwork error: cannot send after socket shutdown"},
    {10059, "\xC2\xAENetwork error: too many references"},
    {10060, "\xC2\xAENetwork error: connection timed out"},
    {10061, "\xC2\xAENetwork error: connection refused"},
    {10062, "\xC2\xAENetwork error: cannot translate name"},
    {10063, "\xC2\xAENetwork error: name too long"},
    {10064, "\xC2\xAENetwork error: host is down"},
    {10065, "\xC2\xAENetwork error: no route to host"},
    {10066, "\xC2\xAENetwork error: directory not empty"},
    {10067, "\xC2\xAENetwork error: too many processes"},
    {10068, "\xC2\xAENetwork error: user quota exceeded"},
    {10069, "\xC2\xAENetwork error: disk quota exceeded"},
    {10070, "\xC2\xAENetwork error: stale file handle reference"},
    {10071, "\xC2\xAENetwork error: item is remote"},
    {10091, "\xC2\xAENetwork error: network subsystem is unavailable"},
    {10092, "\xC2\xAENetwork error: winsock version out of range"},
    {10093, "\xC2\xAENetwork error: successful startup not yet performed"},
    {10101, "\xC2\xAENetwork error: graceful shutdown in progress"},
    {10102, "\xC2\xAENetwork error: no more results"},
    {10103, "\xC2\xAENetwork error: call has been cancelled"},
    {10104, "\xC2\xAENetwork error: procedure call table is invalid"},
    {10105, "\xC2\xAENetwork error: service provider is invalid"},
    {10106, "\xC2\xAENetwork error: service provider failed to initialize"},
    {10107, "\xC2\xAENetwork error: system call failure"},
    {10108, "\xC2\xAENetwork error: service not found"},
    {10109, "\xC2\xAENetwork error: class type not found"},
    {10110, "\xC2\xAENetwork error: no more results"},
    {10111, "\xC2\xAENetwork error: call was cancelled"},
    {10112, "\xC2\xAENetwork error: database query was refused"},
    {11001, "\xC2\xAENetwork error: host not found"},
    {11002, "\xC2\xAENetwork error: nonauthoritative host not found"},
    {11003, "\xC2\xAENetwork error: this is a nonrecoverable error"},
    {11004, "\xC2\xAENetwork error: valid name, no data record of requested type"},
    {11005, "\xC2\xAENetwork error: quality of service receivers"},
    {11006, "\xC2\xAENetwork error: quality of service senders"},
    {11007, "\xC2\xAENetwork error: no quality of service senders"},
    {11008, "\xC2\xAENetwork error: no quality of service receivers"},
    {11009, "\xC2\xAENetwork error: quality of service request confirmed"},
    {11010, "\xC2\xAENetwork error: quality of service admission error"},
    {11011, "\xC2\xAENetwork error: quality of service policy failure"},
    {11012, "\xC2\xAENetwork error: quality of service bad style"},
};

// is_sorted is evaluated at compile time, so an entry placed out of order stops the build instead
// of becoming one that lower_bound can miss. Equal neighbours pass the check; with a repeated id
// the lookup would return the first of its entries.
static_assert(std::ranges::is_sorted(kStrings, {}, &std::pair<StringId, const char*>::first));

}  // namespace

std::optional<std::string> LoadResourceString(StringId id) {
    // lower_bound yields the first entry whose id is not below the wanted one. Example: id 10010
    // lands on the 10013 entry, and id 20000 runs to the end of the table.
    const auto* it =
        std::ranges::lower_bound(kStrings, id, {}, &std::pair<StringId, const char*>::first);
    // Both tests are needed: the end test alone lets ids that fall between entries return a
    // neighbour's text, and the id test alone would read past the table for ids above the last
    // one.
    if (it == std::end(kStrings) || it->first != id) {
        return std::nullopt;
    }
    // The text is copied out of the static literal into a new string that the caller owns.
    return std::string(it->second);
}
