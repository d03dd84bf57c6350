#pragma once

// The storage error codes a failing compound file operation answers with, and the
// exception that carries one to the caller of a writing pass.

#include "platform/automation/hresult.h"
#include "platform/cfb/status.h"

namespace qvorn::cfb {

inline constexpr HRESULT STG_E_FILENOTFOUND = hresultFromBits(0x80030002);
inline constexpr HRESULT STG_E_ACCESSDENIED = hresultFromBits(0x80030005);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = hresultFromBits(0x80030008);
inline constexpr HRESULT STG_E_WRITEFAULT = hresultFromBits(0x8003001D);
inline constexpr HRESULT STG_E_MEDIUMFULL = hresultFromBits(0x80030070);
inline constexpr HRESULT STG_E_INVALIDNAME = hresultFromBits(0x800300FC);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = hresultFromBits(0x80030109);
inline constexpr HRESULT STG_E_DOCFILETOOLARGE = hresultFromBits(0x80030111);

HRESULT storageErrorCode(Status status);

// Throws AutomationError with the code of status and a message naming what failed.
[[noreturn]] void throwStorageError(Status status, const char* operation);

}  // namespace qvorn::cfb
