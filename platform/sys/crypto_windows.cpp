/*
 * Implements the hashing, HMAC, triple DES and random functions on Windows' BCrypt (CNG)
 * interface. Apart from the random generator, each opens an algorithm provider, makes a hash or
 * key object from it, and runs the data through that. Handles sit in unique_ptr types so that
 * every early return releases them, and a failing status becomes an error naming the step. No
 * state outlives a call.
 */
#include "platform/sys/crypto.h"

#include "platform/sys/windows_api.h"

#include <bcrypt.h>

#include <cstdio>
#include <memory>

namespace platform::sys {
namespace {

// BCrypt reports NTSTATUS values, not Windows error codes.
Error CryptoError(std::string_view what, NTSTATUS status) {
  char code[16];
  // Failing statuses are negative, so the cast to unsigned gives eight plain hex digits; with the
  // prefix and terminator that is 11 characters, within the buffer.
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
  return Error(std::string(what) + " failed (status " + code + ")");
}

struct AlgorithmClose {
  void operator()(void* handle) const { ::BCryptCloseAlgorithmProvider(handle, 0); }
};
struct HashClose {
  void operator()(void* handle) const { ::BCryptDestroyHash(handle); }
};
struct KeyClose {
  void operator()(void* handle) const { ::BCryptDestroyKey(handle); }
};
using Algorithm = std::unique_ptr<void, AlgorithmClose>;
using Hash = std::unique_ptr<void, HashClose>;
using Key = std::unique_ptr<void, KeyClose>;

Result<Algorithm> Open(const wchar_t* name, ULONG flags) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  NTSTATUS status = ::BCryptOpenAlgorithmProvider(&handle, name, nullptr, flags);
  if (!BCRYPT_SUCCESS(status)) return Fail(CryptoError("opening a cryptographic algorithm", status));
  return Algorithm(handle);
}

// BCrypt takes non-const pointers even for input it only reads, hence the const_cast. The same
// helper supplies output buffers, which must be strings already sized by the caller.
PUCHAR Bytes(std::string_view data) { return reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())); }

// One digest (or HMAC with a key) of `data` with an open SHA-1 provider.
Result<std::string> Digest(const Algorithm& algorithm, std::string_view key, std::string_view data) {
  BCRYPT_HASH_HANDLE raw = nullptr;
  NTSTATUS status = ::BCryptCreateHash(algorithm.get(), &raw, nullptr, 0, key.empty() ? nullptr : Bytes(key),
                                       static_cast<ULONG>(key.size()), 0);
  if (!BCRYPT_SUCCESS(status)) return Fail(CryptoError("creating a hash", status));
  // Owned from here on, so a failure in the steps below still destroys the hash.
  Hash hash(raw);
  std::string digest(20, '\0');
  status = ::BCryptHashData(hash.get(), Bytes(data), static_cast<ULONG>(data.size()), 0);
  if (BCRYPT_SUCCESS(status)) status = ::BCryptFinishHash(hash.get(), Bytes(digest), 20, 0);
  if (!BCRYPT_SUCCESS(status)) return Fail(CryptoError("hashing", status));
  return digest;
}

}  // namespace

Result<std::string> RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  NTSTATUS status =
      ::BCryptGenRandom(nullptr, Bytes(bytes), static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) return Fail(CryptoError("the random generator", status));
  return bytes;
}

Result<std::string> Sha1(std::string_view data, int rounds) {
  auto algorithm = Open(BCRYPT_SHA1_ALGORITHM, 0);
  if (!algorithm) return Fail(algorithm.error());
  auto digest = Digest(*algorithm, {}, data);
  // The first digest is already made, so rounds = 3 loops twice, and anything below 2 gives a
  // single digest. A failure ends the loop and is returned as is.
  for (int round = 1; digest && round < rounds; ++round) digest = Digest(*algorithm, {}, *digest);
  return digest;
}

Result<std::string> HmacSha1(std::string_view key, std::string_view data) {
  // The flag makes the provider compute HMACs, which is what lets Digest pass a key.
  auto algorithm = Open(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (!algorithm) return Fail(algorithm.error());
  return Digest(*algorithm, key, data);
}

Result<std::string> TripleDesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data) {
  auto algorithm = Open(BCRYPT_3DES_ALGORITHM, 0);
  if (!algorithm) return Fail(algorithm.error());
  NTSTATUS status = ::BCryptSetProperty(algorithm->get(), BCRYPT_CHAINING_MODE,
                                        reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                                        sizeof(BCRYPT_CHAIN_MODE_CBC), 0);
  if (!BCRYPT_SUCCESS(status)) return Fail(CryptoError("choosing CBC mode", status));
  BCRYPT_KEY_HANDLE raw = nullptr;
  status = ::BCryptGenerateSymmetricKey(algorithm->get(), &raw, nullptr, 0, Bytes(key), static_cast<ULONG>(key.size()), 0);
  if (!BCRYPT_SUCCESS(status)) return Fail(CryptoError("making a triple DES key", status));
  // Declared after the provider, so it is destroyed before the provider closes.
  Key des(raw);
  std::string chain(iv);  // BCrypt updates the IV it is given
  // Padding adds 1 to 8 bytes, rounding up to the next 8-byte block: 26 bytes become 32, and 16
  // become 24.
  std::string out(data.size() + 8 - data.size() % 8, '\0');
  ULONG written = 0;
  status = ::BCryptEncrypt(des.get(), Bytes(data), static_cast<ULONG>(data.size()), nullptr, Bytes(chain),
                           static_cast<ULONG>(chain.size()), Bytes(out), static_cast<ULONG>(out.size()), &written,
                           BCRYPT_BLOCK_PADDING);
  if (!BCRYPT_SUCCESS(status)) return Fail(CryptoError("triple DES encryption", status));
  out.resize(written);
  return out;
}

}  // namespace platform::sys
