/*
 * Implements the Windows security calls for SIDs, access lists, security descriptors and account
 * lookup over plain byte buffers, read and written with memcpy at fixed offsets. A list is walked
 * entry by entry using each entry's size field. A descriptor is either absolute, holding pointers,
 * or self-relative, holding offsets from its own start; PartsOf gives one view of both forms, and
 * MakeSelfRelativeSD and MakeAbsoluteSD convert between them. Only two accounts are known: the
 * world group, whose name can be changed, and the current POSIX user as S-1-5-21-0-0-0-<uid>, with
 * the upper-cased host name as its domain. SetNamedSecurityInfoA applies nothing and only appends
 * a text line to a record; that record and the world name share one lock-guarded state.
 */
#include "platform/kernel/security.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/named_objects.h"

namespace {

// A SID starts with revision (byte 0), sub-authority count (byte 1) and a 6-byte authority (bytes
// 2 to 7), followed by 4 bytes per sub-authority.
constexpr DWORD kSidHeader = 8;
constexpr DWORD kAclHeader = sizeof(ACL);
// Entry layout: type at byte 0, flags at 1, total size as a WORD at 2, access mask as a DWORD at
// 4.
constexpr DWORD kAceFixed = 8;  // header and mask; the SID follows
constexpr DWORD kRelativeHeader = sizeof(SECURITY_DESCRIPTOR_RELATIVE);

// Shared by every thread through State(); each read or write of these fields takes the lock first.
struct SecurityState {
  platform::Mutex lock;
  std::string worldName GUARDED_BY(lock) = "Everyone";
  std::vector<std::string> recorded GUARDED_BY(lock);
};

// A function-local static, so it is built on first use, whatever the order in which static objects
// are created.
SecurityState& State() {
  static SecurityState state;
  return state;
}

// Trusts the count byte. For example, a count of 5 gives 8 + 20 = 28 bytes.
DWORD SidLengthFromHeader(const BYTE* sid) { return kSidHeader + 4u * sid[1]; }

// A SID that lies in `available` bytes.
bool SidFits(const BYTE* sid, size_t available) {
  // Checks the revision, the count limit and the length against the bytes available, so a SID from
  // an untrusted buffer is never read past its end.
  return available >= kSidHeader && sid[0] == SID_REVISION && sid[1] <= SID_MAX_SUB_AUTHORITIES &&
         SidLengthFromHeader(sid) <= available;
}

// memcpy rather than a cast, because entries and parts may sit at unaligned offsets in a byte
// buffer.
WORD ReadWord(const BYTE* at) {
  WORD value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

DWORD ReadDword(const BYTE* at) {
  DWORD value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The end of the last entry of a list whose header is trusted; 0 when an entry
// runs outside the list.
DWORD UsedAclBytes(const BYTE* acl, DWORD aclSize) {
  // Walks the entries one by one, checking each one's header and size before moving on. Example:
  // with entries of 20 and 28 bytes, the result is header + 48. If AclSize is header + 40, the
  // second entry overruns and the result is 0.
  DWORD offset = kAclHeader;
  WORD count = ReadWord(acl + 4);
  for (WORD i = 0; i < count; ++i) {
    if (offset + sizeof(ACE_HEADER) > aclSize) return 0;
    WORD aceSize = ReadWord(acl + offset + 2);
    // A size under the header or not a multiple of 4 is refused. This also stops a zero size,
    // which would otherwise never move the offset forward.
    if (aceSize < sizeof(ACE_HEADER) || aceSize % 4 != 0 || offset + aceSize > aclSize) return 0;
    offset += aceSize;
  }
  return offset;
}

// The declared size must lie between the header size and the bytes available, so UsedAclBytes only
// ever reads inside the buffer.
bool AclFits(const BYTE* acl, size_t available) {
  if (available < kAclHeader) return false;
  BYTE revision = acl[0];
  WORD size = ReadWord(acl + 2);
  return revision >= ACL_REVISION && revision <= ACL_REVISION_DS && size >= kAclHeader && size <= available &&
         UsedAclBytes(acl, size) != 0;
}

// Control sits at the same place in both header forms, so the absolute struct can be read to test
// for either.
bool IsRelative(const void* descriptor) {
  return (static_cast<const SECURITY_DESCRIPTOR*>(descriptor)->Control & SE_SELF_RELATIVE) != 0;
}

// The parts of a descriptor of either form, as pointers.
struct Parts {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  const BYTE* owner = nullptr;
  const BYTE* group = nullptr;
  const BYTE* sacl = nullptr;
  const BYTE* dacl = nullptr;
};

// In the relative form, an offset of 0 means the part is absent. Any other offset is added to the
// descriptor's start with no bounds check; IsValidSelfRelative does the bounded check.
Parts PartsOf(const void* descriptor) {
  Parts parts;
  const auto* absolute = static_cast<const SECURITY_DESCRIPTOR*>(descriptor);
  parts.control = absolute->Control;
  if (IsRelative(descriptor)) {
    const auto* base = static_cast<const BYTE*>(descriptor);
    const auto* relative = static_cast<const SECURITY_DESCRIPTOR_RELATIVE*>(descriptor);
    auto at = [base](DWORD offset) { return offset ? base + offset : nullptr; };
    parts.owner = at(relative->Owner);
    parts.group = at(relative->Group);
    parts.sacl = at(relative->Sacl);
    parts.dacl = at(relative->Dacl);
  } else {
    parts.owner = static_cast<const BYTE*>(absolute->Owner);
    parts.group = static_cast<const BYTE*>(absolute->Group);
    parts.sacl = reinterpret_cast<const BYTE*>(absolute->Sacl);
    parts.dacl = reinterpret_cast<const BYTE*>(absolute->Dacl);
  }
  // A list whose present flag is clear counts as absent even if a pointer or offset is stored, so
  // every caller sees the flags and the pointers agree.
  if (!(parts.control & SE_SACL_PRESENT)) parts.sacl = nullptr;
  if (!(parts.control & SE_DACL_PRESENT)) parts.dacl = nullptr;
  return parts;
}

// Absent parts count as 0 bytes, so size sums can add all four parts without testing each one.
DWORD SidBytes(const BYTE* sid) { return sid ? SidLengthFromHeader(sid) : 0; }
DWORD AclBytes(const BYTE* acl) { return acl ? ReadWord(acl + 2) : 0; }

std::string SidText(const BYTE* sid) {
  unsigned long long authority = 0;
  // The 6 authority bytes are read big-endian. For example, the world SID (authority 1, one
  // sub-authority 0) gives "S-1-1-0".
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | sid[i];
  std::string text = "S-" + std::to_string(sid[0]) + "-" + std::to_string(authority);
  for (BYTE i = 0; i < sid[1]; ++i)
    text += "-" + std::to_string(ReadDword(sid + kSidHeader + std::size_t{4} * i));
  return text;
}

std::vector<BYTE> MakeSid(const SID_IDENTIFIER_AUTHORITY& authority, std::initializer_list<DWORD> subs) {
  // Length is 8 + 4 per sub-authority. The count is stored in a byte, so callers pass at most a
  // few values.
  std::vector<BYTE> sid(kSidHeader + 4 * subs.size());
  sid[0] = SID_REVISION;
  sid[1] = static_cast<BYTE>(subs.size());
  std::memcpy(&sid[2], authority.Value, 6);
  size_t offset = kSidHeader;
  for (DWORD sub : subs) {
    std::memcpy(&sid[offset], &sub, 4);
    offset += 4;
  }
  return sid;
}

std::vector<BYTE> WorldSid() { return MakeSid(SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID}); }

std::string UserName() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  // getpwuid_r writes into the local buffer, and pw_name is copied into the returned string before
  // that buffer goes out of scope. With no passwd entry, uid 1000 becomes "user1000".
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return "user" + std::to_string(getuid());
}

std::string HostName() {
  char name[256] = {};
  // One byte is held back and the buffer is zeroed, so the name stays terminated even if
  // gethostname truncates it.
  if (gethostname(name, sizeof name - 1) != 0) return "LOCALHOST";
  return platform::AnsiUpperCase(name);
}

bool SameSid(const BYTE* a, const BYTE* b) {
  // Compares the lengths first, so memcmp never reads past the shorter SID. Revision, authority
  // and all sub-authorities must then match byte for byte.
  return SidBytes(a) == SidBytes(b) && std::memcmp(a, b, SidBytes(a)) == 0;
}

// Hands out an account's name and domain: both when both fit, else the sizes each
// needs with its terminating zero.
BOOL PutAccount(const std::string& account, char* name, DWORD* nameSize, const std::string& domain,
                char* domainBuffer, DWORD* domainSize) {
  // A size must exceed the text length, to leave room for the terminating zero. Example: a
  // 5-character account needs nameSize of at least 6. On failure nameSize becomes 6; on success it
  // becomes 5, which does not count the zero.
  bool fits = name && domainBuffer && *nameSize > account.size() && *domainSize > domain.size();
  if (!fits) {
    *nameSize = static_cast<DWORD>(account.size() + 1);
    *domainSize = static_cast<DWORD>(domain.size() + 1);
    return FailWith(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(name, account.c_str(), account.size() + 1);
  std::memcpy(domainBuffer, domain.c_str(), domain.size() + 1);
  *nameSize = static_cast<DWORD>(account.size());
  *domainSize = static_cast<DWORD>(domain.size());
  return TRUE;
}

// The entry size is 8 + the SID length; SID lengths are multiples of 4, so the result stays a
// multiple of 4 as AclFits requires.
std::vector<BYTE> MakeAce(BYTE type, BYTE flags, ACCESS_MASK mask, const BYTE* sid) {
  DWORD sidLength = SidBytes(sid);
  std::vector<BYTE> ace(kAceFixed + sidLength);
  WORD size = static_cast<WORD>(ace.size());
  ace[0] = type;
  ace[1] = flags;
  std::memcpy(&ace[2], &size, 2);
  std::memcpy(&ace[4], &mask, 4);
  std::memcpy(&ace[kAceFixed], sid, sidLength);
  return ace;
}

// The entries of a valid list, each as its bytes.
std::vector<std::vector<BYTE>> AcesOf(const BYTE* acl) {
  // Assumes the list has already passed IsValidAcl and reads each entry's size without bounds
  // checks. A null list yields no entries, so a missing old list starts empty.
  std::vector<std::vector<BYTE>> aces;
  if (!acl) return aces;
  DWORD offset = kAclHeader;
  for (WORD i = 0, count = ReadWord(acl + 4); i < count; ++i) {
    WORD size = ReadWord(acl + offset + 2);
    aces.emplace_back(acl + offset, acl + offset + size);
    offset += size;
  }
  return aces;
}

BOOL AddTypedAce(PACL acl, DWORD revision, BYTE type, DWORD flags, ACCESS_MASK mask, PSID sid) {
  if (!IsValidSid(sid)) return FailWith(ERROR_INVALID_SID);
  std::vector<BYTE> ace = MakeAce(type, static_cast<BYTE>(flags), mask, static_cast<const BYTE*>(sid));
  // A start index of 0xFFFFFFFF is clamped to the entry count in AddAce, so the new entry is
  // always appended at the end.
  return AddAce(acl, revision, 0xFFFFFFFF, ace.data(), static_cast<DWORD>(ace.size()));
}

}  // namespace

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE subAuthorityCount, DWORD sub0,
                              DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6,
                              DWORD sub7, PSID* sid) {
  // Only eight sub-authority values are taken as arguments, so a count above 8 is refused even if
  // SID_MAX_SUB_AUTHORITIES allows more. The memory comes from LocalAlloc and is released with
  // FreeSid.
  if (!authority || !sid || subAuthorityCount > 8) return FailWith(ERROR_INVALID_PARAMETER);
  const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  void* memory = LocalAlloc(LPTR, kSidHeader + 4u * subAuthorityCount);
  if (!memory) return FALSE;
  // Writes the header; the sub-authorities are copied in just after it.
  InitializeSid(memory, authority, subAuthorityCount);
  std::memcpy(static_cast<BYTE*>(memory) + kSidHeader, subs, std::size_t{4} * subAuthorityCount);
  *sid = memory;
  return TRUE;
}

PSID FreeSid(PSID sid) { return LocalFree(sid); }

// Writes only the 8-byte header. The caller provides room for the sub-authorities and fills them,
// for example through GetSidSubAuthority.
BOOL InitializeSid(PSID sid, const SID_IDENTIFIER_AUTHORITY* authority, BYTE subAuthorityCount) {
  if (!sid || !authority || subAuthorityCount > SID_MAX_SUB_AUTHORITIES)
    return FailWith(ERROR_INVALID_PARAMETER);
  auto* bytes = static_cast<BYTE*>(sid);
  bytes[0] = SID_REVISION;
  bytes[1] = subAuthorityCount;
  std::memcpy(bytes + 2, authority->Value, 6);
  return TRUE;
}

// Returns a pointer to the 4-byte slot for the given index after the header. The caller keeps the
// index below the count in byte 1.
DWORD* GetSidSubAuthority(PSID sid, DWORD index) {
  return reinterpret_cast<DWORD*>(static_cast<BYTE*>(sid) + kSidHeader + std::size_t{4} * index);
}

BOOL IsValidSid(PSID sid) {
  const auto* bytes = static_cast<const BYTE*>(sid);
  // Checks only the revision and the count byte; the buffer length is not known here.
  return bytes && bytes[0] == SID_REVISION && bytes[1] <= SID_MAX_SUB_AUTHORITIES;
}

DWORD GetLengthSid(PSID sid) { return SidBytes(static_cast<const BYTE*>(sid)); }

BOOL EqualSid(PSID a, PSID b) {
  if (!IsValidSid(a) || !IsValidSid(b)) return FailWith(ERROR_INVALID_SID);
  // Clears the last error so a caller can tell "not equal", where FALSE comes with ERROR_SUCCESS,
  // from an invalid SID.
  SetLastError(ERROR_SUCCESS);
  return SameSid(static_cast<const BYTE*>(a), static_cast<const BYTE*>(b)) ? TRUE : FALSE;
}

BOOL CopySid(DWORD destinationLength, PSID destination, PSID source) {
  if (!IsValidSid(source)) return FailWith(ERROR_INVALID_SID);
  if (destinationLength < GetLengthSid(source)) return FailWith(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(destination, source, GetLengthSid(source));
  return TRUE;
}

BOOL LookupAccountSidA(const char* /*systemName*/, PSID sid, char* name, DWORD* nameSize, char* domain,
                       DWORD* domainSize, SID_NAME_USE* use) {
  // When the fault hook picks this call, returns FALSE at once without setting an error here.
  if (platform::faults::ShouldFail("LookupAccountSidA")) return FALSE;
  if (!IsValidSid(sid) || !nameSize || !domainSize) return FailWith(ERROR_INVALID_PARAMETER);
  const auto* bytes = static_cast<const BYTE*>(sid);
  std::string account;
  std::string accountDomain;
  SID_NAME_USE kind;
  // Only the world SID and the current user's SID can be named. Any other SID, including other
  // users, gives ERROR_NONE_MAPPED. The world group's domain is left empty.
  if (SameSid(bytes, WorldSid().data())) {
    account = platform::WorldGroupName();
    kind = SidTypeWellKnownGroup;
  } else if (SameSid(bytes, platform::CurrentUserSid().data())) {
    account = UserName();
    accountDomain = HostName();
    kind = SidTypeUser;
  } else {
    return FailWith(ERROR_NONE_MAPPED);
  }
  if (!PutAccount(account, name, nameSize, accountDomain, domain, domainSize)) return FALSE;
  if (use) *use = kind;
  return TRUE;
}

BOOL LookupAccountNameA(const char* /*systemName*/, const char* accountName, PSID sid, DWORD* sidSize,
                        char* domain, DWORD* domainSize, SID_NAME_USE* use) {
  if (!accountName || !sidSize || !domainSize) return FailWith(ERROR_INVALID_PARAMETER);
  std::string wanted = platform::AnsiLowerCase(accountName);
  std::vector<BYTE> found;
  std::string foundDomain;
  SID_NAME_USE kind;
  if (wanted == platform::AnsiLowerCase(platform::WorldGroupName())) {
    found = WorldSid();
    kind = SidTypeWellKnownGroup;
  } else if (wanted == platform::AnsiLowerCase(UserName()) ||
             wanted == platform::AnsiLowerCase(HostName() + "\\" + UserName())) {
    found = platform::CurrentUserSid();
    foundDomain = HostName();
    kind = SidTypeUser;
  } else {
    return FailWith(ERROR_NONE_MAPPED);
  }
  // *sidSize always receives the needed SID length, on success as well as failure. *domainSize
  // gets the length plus one on failure and the bare length on success, matching PutAccount.
  bool fits = sid && *sidSize >= found.size() && domain && *domainSize > foundDomain.size();
  *sidSize = static_cast<DWORD>(found.size());
  if (!fits) {
    *domainSize = static_cast<DWORD>(foundDomain.size() + 1);
    return FailWith(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(sid, found.data(), found.size());
  std::memcpy(domain, foundDomain.c_str(), foundDomain.size() + 1);
  *domainSize = static_cast<DWORD>(foundDomain.size());
  if (use) *use = kind;
  return TRUE;
}

BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) {
  // Revision is checked before the buffer, so a bad revision reports ERROR_INVALID_PARAMETER even
  // when the buffer is also too small.
  if (revision < ACL_REVISION || revision > ACL_REVISION_DS) return FailWith(ERROR_INVALID_PARAMETER);
  if (!acl || length < kAclHeader || length > 0xFFFF) return FailWith(ERROR_INSUFFICIENT_BUFFER);
  std::memset(acl, 0, kAclHeader);
  acl->AclRevision = static_cast<BYTE>(revision);
  // The size is rounded down to a multiple of 4; for example, 30 bytes becomes 28. The limit of
  // 0xFFFF exists because AclSize is a WORD. The count is left zero by the memset.
  acl->AclSize = static_cast<WORD>(length & ~3u);
  return TRUE;
}

// Checks the list against its own declared size, because no outer buffer size is known here.
BOOL IsValidAcl(PACL acl) { return acl && AclFits(reinterpret_cast<const BYTE*>(acl), acl->AclSize); }

// Inserts a run of already-built entries, whose total is listLength, before entry startIndex. A
// startIndex past the end appends.
BOOL AddAce(PACL acl, DWORD revision, DWORD startIndex, const void* aceList, DWORD listLength) {
  if (platform::faults::ShouldFail("AddAce")) return FALSE;
  if (!IsValidAcl(acl) || revision < ACL_REVISION || revision > ACL_REVISION_DS)
    return FailWith(ERROR_INVALID_PARAMETER);
  auto* bytes = reinterpret_cast<BYTE*>(acl);
  // Count the entries handed in and find where the new ones go.
  WORD added = 0;
  const auto* list = static_cast<const BYTE*>(aceList);
  // Each entry's size field is checked to lie inside the run before moving on, so the counted
  // total matches listLength exactly.
  for (DWORD offset = 0; offset < listLength; ++added) {
    if (offset + sizeof(ACE_HEADER) > listLength) return FailWith(ERROR_INVALID_PARAMETER);
    WORD size = ReadWord(list + offset + 2);
    if (size < sizeof(ACE_HEADER) || offset + size > listLength) return FailWith(ERROR_INVALID_PARAMETER);
    offset += size;
  }
  DWORD used = UsedAclBytes(bytes, acl->AclSize);
  // The space check uses bytes actually used, not the entry count, so free space left at the tail
  // of AclSize can be filled.
  if (used + listLength > acl->AclSize) return FailWith(ERROR_ALLOTTED_SPACE_EXCEEDED);
  DWORD insertAt = kAclHeader;
  for (DWORD i = 0; i < startIndex && i < acl->AceCount; ++i) insertAt += ReadWord(bytes + insertAt + 2);
  // Shifts the entries after the insertion point up by listLength. memmove is used because the
  // source and destination overlap.
  std::memmove(bytes + insertAt + listLength, bytes + insertAt, used - insertAt);
  std::memcpy(bytes + insertAt, list, listLength);
  acl->AceCount = static_cast<WORD>(acl->AceCount + added);
  // The list's revision only ever rises, to the highest revision of any entry added.
  acl->AclRevision = static_cast<BYTE>(std::max<DWORD>(acl->AclRevision, revision));
  return TRUE;
}

BOOL GetAce(PACL acl, DWORD index, void** ace) {
  // The index must be below AceCount. The entries before it are skipped using their size fields,
  // and the result points into the list itself, not into a copy.
  if (!IsValidAcl(acl) || index >= acl->AceCount || !ace) return FailWith(ERROR_INVALID_PARAMETER);
  auto* bytes = reinterpret_cast<BYTE*>(acl);
  DWORD offset = kAclHeader;
  for (DWORD i = 0; i < index; ++i) offset += ReadWord(bytes + offset + 2);
  *ace = bytes + offset;
  return TRUE;
}

BOOL AddAccessAllowedAce(PACL acl, DWORD revision, ACCESS_MASK mask, PSID sid) {
  return AddTypedAce(acl, revision, ACCESS_ALLOWED_ACE_TYPE, 0, mask, sid);
}

BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD flags, ACCESS_MASK mask, PSID sid) {
  return AddTypedAce(acl, revision, ACCESS_ALLOWED_ACE_TYPE, flags, mask, sid);
}

BOOL AddMandatoryAce(PACL acl, DWORD revision, DWORD flags, DWORD policy, PSID labelSid) {
  // When the fault hook picks this call, returns FALSE before the SID is checked. The policy value
  // goes in the entry's mask field.
  if (platform::faults::ShouldFail("AddMandatoryAce")) return FALSE;
  return AddTypedAce(acl, revision, SYSTEM_MANDATORY_LABEL_ACE_TYPE, flags, policy, labelSid);
}

void BuildExplicitAccessWithNameA(EXPLICIT_ACCESS_A* access, char* trusteeName, DWORD permissions,
                                  ACCESS_MODE mode, DWORD inheritance) {
  *access = EXPLICIT_ACCESS_A{};
  access->grfAccessPermissions = permissions;
  access->grfAccessMode = mode;
  access->grfInheritance = inheritance;
  access->Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  access->Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
  access->Trustee.ptstrName = trusteeName;
}

// Builds a new list from the old one's entries plus the changes, applied in order. On success the
// caller owns *newAcl (LocalAlloc) and the old list is untouched. Errors come back as return
// values, not through the last error.
DWORD SetEntriesInAclA(ULONG count, EXPLICIT_ACCESS_A* entries, PACL oldAcl, PACL* newAcl) {
  // When the fault hook picks this call, returns whatever the last error currently is.
  if (platform::faults::ShouldFail("SetEntriesInAclA")) return GetLastError();
  if (!newAcl || (count && !entries) || (oldAcl && !IsValidAcl(oldAcl))) return ERROR_INVALID_PARAMETER;
  std::vector<std::vector<BYTE>> aces = AcesOf(reinterpret_cast<const BYTE*>(oldAcl));
  for (ULONG i = 0; i < count; ++i) {
    const EXPLICIT_ACCESS_A& entry = entries[i];
    std::vector<BYTE> sid;
    if (entry.Trustee.TrusteeForm == TRUSTEE_IS_SID) {
      if (!IsValidSid(entry.Trustee.ptstrName)) return ERROR_INVALID_SID;
      const auto* source = reinterpret_cast<const BYTE*>(entry.Trustee.ptstrName);
      sid.assign(source, source + SidBytes(source));
    } else {
      // 68 bytes holds a header of 8 plus 15 sub-authorities of 4, more than either known account
      // needs. The vector is cut back to the real length after the lookup.
      DWORD sidSize = 68;
      DWORD domainSize = 256;
      char domain[256];
      sid.resize(sidSize);
      if (!entry.Trustee.ptstrName || !LookupAccountNameA(nullptr, entry.Trustee.ptstrName, sid.data(),
                                                          &sidSize, domain, &domainSize, nullptr)) {
        return ERROR_NONE_MAPPED;
      }
      sid.resize(sidSize);
    }
    // Only the inheritance bits are kept as entry flags; any other bits in grfInheritance are
    // dropped.
    BYTE flags = static_cast<BYTE>(entry.grfInheritance & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE |
                                                           NO_PROPAGATE_INHERIT_ACE | INHERIT_ONLY_ACE));
    // Matches allow and deny entries whose SID equals the trustee's. Other entry types, such as
    // labels, are never touched by SET or REVOKE.
    auto forTrustee = [&sid](const std::vector<BYTE>& ace) {
      return (ace[0] == ACCESS_ALLOWED_ACE_TYPE || ace[0] == ACCESS_DENIED_ACE_TYPE) &&
             ace.size() >= kAceFixed + kSidHeader && SameSid(ace.data() + kAceFixed, sid.data());
    };
    switch (entry.grfAccessMode) {
      case GRANT_ACCESS: {
        auto same = std::find_if(aces.begin(), aces.end(), [&](const std::vector<BYTE>& ace) {
          // GRANT merges: an allow entry with the same trustee and the same flags gets the new
          // bits ORed into its mask. Otherwise a new allow entry is appended, so existing rights
          // are kept.
          return forTrustee(ace) && ace[0] == ACCESS_ALLOWED_ACE_TYPE && ace[1] == flags;
        });
        if (same != aces.end()) {
          DWORD mask = ReadDword(same->data() + 4) | entry.grfAccessPermissions;
          std::memcpy(same->data() + 4, &mask, 4);
        } else {
          aces.push_back(MakeAce(ACCESS_ALLOWED_ACE_TYPE, flags, entry.grfAccessPermissions, sid.data()));
        }
        break;
      }
      case SET_ACCESS:
        // SET replaces every allow and deny entry for the trustee with one allow entry holding
        // exactly these rights.
        std::erase_if(aces, forTrustee);
        aces.push_back(MakeAce(ACCESS_ALLOWED_ACE_TYPE, flags, entry.grfAccessPermissions, sid.data()));
        break;
      case DENY_ACCESS:
        // Deny entries go to the front, so they come before allow entries in list order.
        aces.insert(aces.begin(),
                    MakeAce(ACCESS_DENIED_ACE_TYPE, flags, entry.grfAccessPermissions, sid.data()));
        break;
      case REVOKE_ACCESS:
        std::erase_if(aces, forTrustee);
        break;
      default:
        return ERROR_INVALID_PARAMETER;
    }
  }
  DWORD size = kAclHeader;
  for (const auto& ace : aces) size += static_cast<DWORD>(ace.size());
  // The limit exists because AclSize is a WORD. Every entry length is a multiple of 4, so the
  // rounding inside InitializeAcl drops nothing from this size.
  if (size > 0xFFFF) return ERROR_ALLOTTED_SPACE_EXCEEDED;
  auto* acl = static_cast<PACL>(LocalAlloc(LPTR, size));
  if (!acl) return ERROR_NOT_ENOUGH_MEMORY;
  // Keeps the old list's revision, or ACL_REVISION if there is none. Each AddAce below appends,
  // which keeps the order built above.
  InitializeAcl(acl, size, oldAcl ? oldAcl->AclRevision : ACL_REVISION);
  for (const auto& ace : aces)
    AddAce(acl, acl->AclRevision, 0xFFFFFFFF, ace.data(), static_cast<DWORD>(ace.size()));
  *newAcl = acl;
  return ERROR_SUCCESS;
}

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (platform::faults::ShouldFail("InitializeSecurityDescriptor")) return FALSE;
  if (revision != SECURITY_DESCRIPTOR_REVISION) return FailWith(ERROR_UNKNOWN_REVISION);
  if (!descriptor) return FailWith(ERROR_INVALID_PARAMETER);
  // Clears the absolute form: no owner, group or lists, and no control flags, including
  // SE_SELF_RELATIVE.
  std::memset(descriptor, 0, sizeof(SECURITY_DESCRIPTOR));
  static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision = SECURITY_DESCRIPTOR_REVISION;
  return TRUE;
}

BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  if (!descriptor ||
      static_cast<const SECURITY_DESCRIPTOR*>(descriptor)->Revision != SECURITY_DESCRIPTOR_REVISION) {
    return FailWith(ERROR_INVALID_SECURITY_DESCR);
  }
  Parts parts = PartsOf(descriptor);
  // Owner and group get only the header check of IsValidSid.
  for (const BYTE* sid : {parts.owner, parts.group}) {
    if (sid && !IsValidSid(const_cast<BYTE*>(sid))) return FailWith(ERROR_INVALID_SECURITY_DESCR);
  }
  for (const BYTE* acl : {parts.sacl, parts.dacl}) {
    // Each list is checked against its own declared size, as in IsValidAcl.
    if (acl && !AclFits(acl, ReadWord(acl + 2))) return FailWith(ERROR_INVALID_SECURITY_DESCR);
  }
  return TRUE;
}

DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor) {
  Parts parts = PartsOf(descriptor);
  DWORD parts_size =
      SidBytes(parts.owner) + SidBytes(parts.group) + AclBytes(parts.sacl) + AclBytes(parts.dacl);
  // Returns the header size of the descriptor's form plus the sizes of its present parts. For the
  // relative form this counts no padding between parts.
  return (IsRelative(descriptor) ? kRelativeHeader : sizeof(SECURITY_DESCRIPTOR)) + parts_size;
}

BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_CONTROL* control,
                                  DWORD* revision) {
  if (!descriptor || !control || !revision) return FailWith(ERROR_INVALID_PARAMETER);
  const auto* header = static_cast<const SECURITY_DESCRIPTOR*>(descriptor);
  *control = header->Control;
  *revision = header->Revision;
  return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL acl, BOOL defaulted) {
  if (platform::faults::ShouldFail("SetSecurityDescriptorDacl")) return FALSE;
  if (!descriptor) return FailWith(ERROR_INVALID_PARAMETER);
  // Only the absolute form can take a pointer. A self-relative descriptor stores offsets into its
  // own buffer and cannot be changed here.
  if (IsRelative(descriptor)) return FailWith(ERROR_INVALID_SECURITY_DESCR);
  auto* header = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  header->Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  if (present) header->Control |= SE_DACL_PRESENT;
  if (present && defaulted) header->Control |= SE_DACL_DEFAULTED;
  // Stores the caller's pointer without copying, so the list must outlive the descriptor. With
  // present FALSE, the pointer and both flags are cleared and the defaulted argument is ignored.
  header->Dacl = present ? acl : nullptr;
  return TRUE;
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL* present, PACL* acl, BOOL* defaulted) {
  if (platform::faults::ShouldFail("GetSecurityDescriptorDacl")) return FALSE;
  if (!descriptor || !present || !acl || !defaulted) return FailWith(ERROR_INVALID_PARAMETER);
  // Works on both forms. *acl is null when no list is present.
  Parts parts = PartsOf(descriptor);
  *present = (parts.control & SE_DACL_PRESENT) ? TRUE : FALSE;
  *defaulted = (parts.control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
  *acl = reinterpret_cast<PACL>(const_cast<BYTE*>(parts.dacl));
  return TRUE;
}

BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL defaulted) {
  if (!descriptor) return FailWith(ERROR_INVALID_PARAMETER);
  if (IsRelative(descriptor)) return FailWith(ERROR_INVALID_SECURITY_DESCR);
  auto* header = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  // Stores the caller's pointer without copying, as for the list above; a null owner leaves the
  // descriptor without one.
  header->Owner = owner;
  header->Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~SE_OWNER_DEFAULTED);
  if (defaulted) header->Control |= SE_OWNER_DEFAULTED;
  return TRUE;
}

BOOL MakeAbsoluteSD(PSECURITY_DESCRIPTOR selfRelative, PSECURITY_DESCRIPTOR absolute, DWORD* absoluteSize,
                    PACL dacl, DWORD* daclSize, PACL sacl, DWORD* saclSize, PSID owner, DWORD* ownerSize,
                    PSID group, DWORD* groupSize) {
  if (platform::faults::ShouldFail("MakeAbsoluteSD")) return FALSE;
  if (!selfRelative || !absoluteSize || !daclSize || !saclSize || !ownerSize || !groupSize) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (!IsRelative(selfRelative)) return FailWith(ERROR_INVALID_SECURITY_DESCR);
  Parts parts = PartsOf(selfRelative);
  // The needed sizes are indexed in the order absolute, dacl, sacl, owner, group, matching sizes[]
  // below. An absent part needs 0 bytes.
  const DWORD needed[5] = {sizeof(SECURITY_DESCRIPTOR), AclBytes(parts.dacl), AclBytes(parts.sacl),
                           SidBytes(parts.owner), SidBytes(parts.group)};
  DWORD* sizes[5] = {absoluteSize, daclSize, saclSize, ownerSize, groupSize};
  bool fits = absolute != nullptr;
  // All five buffers must be large enough. If any one is short, or absolute is null, all five
  // sizes are written with what is needed, so a single retry can succeed.
  for (int i = 0; i < 5; ++i) fits = fits && *sizes[i] >= needed[i];
  if (!fits) {
    for (int i = 0; i < 5; ++i) *sizes[i] = needed[i];
    return FailWith(ERROR_INSUFFICIENT_BUFFER);
  }
  // Absent parts get a null pointer instead of a copy, so their buffers may be null when their
  // needed size is 0.
  auto copy = [](void* to, const BYTE* from, DWORD size) -> void* {
    if (!from) return nullptr;
    std::memcpy(to, from, size);
    return to;
  };
  auto* header = static_cast<SECURITY_DESCRIPTOR*>(absolute);
  header->Revision = SECURITY_DESCRIPTOR_REVISION;
  header->Sbz1 = 0;
  // The other control flags carry over unchanged.
  header->Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>(parts.control & ~SE_SELF_RELATIVE);
  header->Dacl = static_cast<PACL>(copy(dacl, parts.dacl, needed[1]));
  header->Sacl = static_cast<PACL>(copy(sacl, parts.sacl, needed[2]));
  header->Owner = copy(owner, parts.owner, needed[3]);
  header->Group = copy(group, parts.group, needed[4]);
  return TRUE;
}

BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR selfRelative, DWORD* size) {
  if (platform::faults::ShouldFail("MakeSelfRelativeSD")) return FALSE;
  if (!absolute || !size) return FailWith(ERROR_INVALID_PARAMETER);
  if (IsRelative(absolute)) return FailWith(ERROR_INVALID_SECURITY_DESCR);
  Parts parts = PartsOf(absolute);
  // Parts are packed with no padding. Their lengths are all multiples of 4, so every offset stays
  // 4-aligned as IsValidSelfRelative requires.
  DWORD needed = kRelativeHeader + SidBytes(parts.owner) + SidBytes(parts.group) + AclBytes(parts.sacl) +
                 AclBytes(parts.dacl);
  // A null buffer acts as a size query: *size receives the needed length along with
  // ERROR_INSUFFICIENT_BUFFER.
  if (!selfRelative || *size < needed) {
    *size = needed;
    return FailWith(ERROR_INSUFFICIENT_BUFFER);
  }
  auto* base = static_cast<BYTE*>(selfRelative);
  SECURITY_DESCRIPTOR_RELATIVE header{};
  header.Revision = SECURITY_DESCRIPTOR_REVISION;
  header.Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>(parts.control | SE_SELF_RELATIVE);
  DWORD offset = kRelativeHeader;
  // Copies a part to the current end and returns where it starts, or 0 when the part is absent.
  // Example: with a 28-byte owner and no group, the owner starts at the header size and the next
  // part starts 28 bytes later.
  auto place = [&](const BYTE* part, DWORD length) -> DWORD {
    if (!part) return 0;
    std::memcpy(base + offset, part, length);
    offset += length;
    return offset - length;
  };
  header.Owner = place(parts.owner, SidBytes(parts.owner));
  header.Group = place(parts.group, SidBytes(parts.group));
  header.Sacl = place(parts.sacl, AclBytes(parts.sacl));
  header.Dacl = place(parts.dacl, AclBytes(parts.dacl));
  // The header is built in a local struct and copied to the front only once every offset is known.
  std::memcpy(base, &header, kRelativeHeader);
  return TRUE;
}

DWORD SetNamedSecurityInfoA(const char* objectName, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                            PSID owner, PSID group, PACL dacl, PACL sacl) {
  if (platform::faults::ShouldFail("SetNamedSecurityInfoA")) return GetLastError();
  if (!objectName) return ERROR_INVALID_PARAMETER;
  // Existence is checked in the platform's named-object table for kernel objects and with stat for
  // files. Other types fail with ERROR_CALL_NOT_IMPLEMENTED before existence matters.
  struct stat status {};
  bool exists = type == SE_KERNEL_OBJECT ? platform::NamedObjectExists(objectName)
                : type == SE_FILE_OBJECT ? ::stat(objectName, &status) == 0
                                         : false;
  if (type != SE_KERNEL_OBJECT && type != SE_FILE_OBJECT) return ERROR_CALL_NOT_IMPLEMENTED;
  if (!exists) return ERROR_FILE_NOT_FOUND;
  char line[160];
  std::snprintf(line, sizeof line, "SetNamedSecurityInfoA type %d info 0x%X", static_cast<int>(type),
                static_cast<unsigned>(info));
  // Only records a line, "SetNamedSecurityInfoA type <n> info 0x<hex> <name>" followed by any
  // given parts; no permissions are changed. The owner and group SIDs are printed without being
  // checked.
  std::string record = std::string(line) + " " + objectName;
  if (owner) record += " owner " + SidText(static_cast<const BYTE*>(owner));
  if (group) record += " group " + SidText(static_cast<const BYTE*>(group));
  if (dacl) record += " dacl " + platform::DescribeAcl(dacl);
  if (sacl) record += " sacl " + platform::DescribeAcl(sacl);
  platform::RecordSecurityCall(record);
  return ERROR_SUCCESS;
}

namespace platform {

// Returns a copy taken under the lock, so a later SetWorldGroupName cannot change the text a
// caller holds.
std::string WorldGroupName() {
  const platform::MutexLock guard(State().lock);
  return State().worldName;
}

// The new name applies to later lookups in both directions, and to SetEntriesInAclA trustees given
// by name.
void SetWorldGroupName(const std::string& name) {
  const platform::MutexLock guard(State().lock);
  State().worldName = name;
}

std::vector<BYTE> CurrentUserSid() {
  // The SID is S-1-5-21-0-0-0-<uid>, five sub-authorities, 28 bytes. The same uid always gives the
  // same bytes, which LookupAccountSidA relies on when it compares.
  return MakeSid(SECURITY_NT_AUTHORITY, {21, 0, 0, 0, static_cast<DWORD>(getuid())});
}

// Checks a self-relative descriptor held in an untrusted buffer of the given size. Every non-zero
// offset must be 4-aligned, lie past the header and inside the buffer, and its SID or list must
// fit in the bytes remaining.
bool IsValidSelfRelative(const BYTE* data, size_t size) {
  if (size < kRelativeHeader || data[0] != SECURITY_DESCRIPTOR_REVISION) return false;
  SECURITY_DESCRIPTOR_RELATIVE header;
  std::memcpy(&header, data, kRelativeHeader);
  if (!(header.Control & SE_SELF_RELATIVE)) return false;
  auto inside = [&](DWORD offset, bool isAcl) {
    if (offset == 0) return true;
    if (offset % 4 != 0 || offset < kRelativeHeader || offset >= size) return false;
    return isAcl ? AclFits(data + offset, size - offset) : SidFits(data + offset, size - offset);
  };
  return inside(header.Owner, false) && inside(header.Group, false) && inside(header.Sacl, true) &&
         inside(header.Dacl, true);
}

std::vector<BYTE> SelfRelativeCopy(PSECURITY_DESCRIPTOR descriptor) {
  // An invalid or null descriptor yields an empty vector.
  if (!descriptor || !::IsValidSecurityDescriptor(descriptor)) return {};
  if (IsRelative(descriptor)) {
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    Parts parts = PartsOf(descriptor);
    size_t end = kRelativeHeader;
    // A relative descriptor is copied from its start to the furthest end of any part, so gaps and
    // any order of parts are kept as they are.
    auto reach = [&](const BYTE* part, DWORD length) {
      if (part) end = std::max<size_t>(end, static_cast<size_t>(part - bytes) + length);
    };
    reach(parts.owner, SidBytes(parts.owner));
    reach(parts.group, SidBytes(parts.group));
    reach(parts.sacl, AclBytes(parts.sacl));
    reach(parts.dacl, AclBytes(parts.dacl));
    return std::vector<BYTE>(bytes, bytes + end);
  }
  DWORD size = 0;
  // The first call only asks for the size, and its error is expected; the second call fills the
  // vector.
  MakeSelfRelativeSD(descriptor, nullptr, &size);
  std::vector<BYTE> copy(size);
  if (!MakeSelfRelativeSD(descriptor, copy.data(), &size)) return {};
  return copy;
}

// Builds a self-relative descriptor whose owner is the current user and whose list is one allow
// entry for that user with object and container inheritance. It has no group and no SACL.
std::vector<BYTE> DefaultSecurity(ACCESS_MASK rights) {
  std::vector<BYTE> user = CurrentUserSid();
  std::vector<BYTE> ace =
      MakeAce(ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, rights, user.data());
  // The list is sized exactly for its header and one entry, so AddAce has no space left over.
  std::vector<BYTE> acl(kAclHeader + ace.size());
  InitializeAcl(reinterpret_cast<PACL>(acl.data()), static_cast<DWORD>(acl.size()), ACL_REVISION);
  AddAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION, 0, ace.data(), static_cast<DWORD>(ace.size()));
  SECURITY_DESCRIPTOR absolute{};
  absolute.Revision = SECURITY_DESCRIPTOR_REVISION;
  absolute.Control = SE_DACL_PRESENT;
  absolute.Owner = user.data();
  absolute.Dacl = reinterpret_cast<PACL>(acl.data());
  // The absolute descriptor points into local vectors; the relative copy holds its own bytes, so
  // it is valid after they are freed.
  return SelfRelativeCopy(&absolute);
}

std::string DescribeAcl(const ACL* acl) {
  if (!acl) return "null";
  std::string text;
  for (const auto& ace : AcesOf(reinterpret_cast<const BYTE*>(acl))) {
    const char* kind = ace[0] == ACCESS_ALLOWED_ACE_TYPE           ? "allow"
                       : ace[0] == ACCESS_DENIED_ACE_TYPE          ? "deny"
                       : ace[0] == SYSTEM_MANDATORY_LABEL_ACE_TYPE ? "label"
                                                                   : "other";
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " 0x%X flags 0x%X",
                  static_cast<unsigned>(ReadDword(ace.data() + 4)), static_cast<unsigned>(ace[1]));
    if (!text.empty()) text += "; ";
    text += kind;
    text += " ";
    // The entry's SID is printed only when it fits inside the entry; otherwise "?" is printed.
    text += ace.size() >= kAceFixed + kSidHeader && SidFits(ace.data() + kAceFixed, ace.size() - kAceFixed)
                ? SidText(ace.data() + kAceFixed)
                : std::string("?");
    text += numbers;
  }
  return text.empty() ? "empty" : text;
}

// Returns a copy, so a caller can read it while other threads keep recording.
std::vector<std::string> RecordedSecurityCalls() {
  const platform::MutexLock guard(State().lock);
  return State().recorded;
}

void RecordSecurityCall(const std::string& line) {
  const platform::MutexLock guard(State().lock);
  State().recorded.push_back(line);
}

void ClearRecordedSecurityCalls() {
  const platform::MutexLock guard(State().lock);
  State().recorded.clear();
}

}  // namespace platform
