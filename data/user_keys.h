// The user's two keys of the stored data: the key table of every cipher bag made with
// the built-in key, and the fixed key text of the field lists and saved passwords.
// Nothing compiled into the program protects the data: at the first start both keys
// are drawn from the system's random source and kept in the desktop's secret store
// when one answers, else in the key file "keys" (0600) under the state root; the key
// file then says where they are, and keeps a copy of the security record:
//   "PXK2", 'F' (keys in the file) or 'S' (keys in the secret store, under the state
//   root's path), UInt32 length and the keys (the 256 table bytes and 120 key-text
//   characters; none for 'S'), UInt32 length and the security record, and the 32-byte
//   BLAKE2b hash of everything before it (lengths little-endian).
// The first format, still read, is "PXK1" 'F' and the keys, or "PXK1" 'S'; its keys
// are used only once they read a stored list (the data start-up checks), and it is
// rewritten in the new one (whole, then renamed over the old) when the security
// record is first kept with the keys.
// Keys that were made once are never made again: a store that no longer answers, a
// missing key file beside stored lists, or an empty, short, damaged, foreign or
// group- or other-writable key file leaves the program without keys (nothing is read
// or written), with the problem told in words.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "data/secure_text.h"

inline constexpr std::size_t kKeyTableBytes = 256;
inline constexpr std::size_t kFixedKeyTextLength = 120;
inline constexpr char kKeyFileName[] = "keys";
// No key file is near this; a larger one is refused unread.
inline constexpr std::size_t kMaxKeyFileSize = 64 * 1024;

struct TUserKeys {
  TSecureBytes Table;
  // Characters of the Base64 alphabet, one key byte each.
  TSecureText FixedKeyText;
};

enum class TKeyHome { SecretStore, KeyFile, None };

// The keys of the current state root, read (or made) on first use after the root
// changed; null when they cannot be had. Thread-safe.
std::shared_ptr<const TUserKeys> UserKeys();
// Where the current keys are kept.
TKeyHome UserKeysHome();
// Why the keys cannot be had, naming the file or the store and the way back; empty
// when they can.
std::string UserKeysProblem();

// The copy of the security record kept with the keys; empty when there is none (a key
// file of the first format, or no record kept yet) or no keys.
std::string KeptSecurityRecord();
// True when the keys were read from a key file of the first format.
bool KeyFileInFirstFormat();
// Takes back the keys read for the current state root (a key file of the first
// format, which has no check, whose keys read none of the stored lists): from then on
// there are none, and UserKeysProblem says Problem.
void RefuseUserKeys(std::string problem);
// Keeps Record with the keys (rewriting the key file in the current format); false
// when there are no keys or the file could not be written, the old file then whole.
bool KeepSecurityRecord(std::string_view record);
