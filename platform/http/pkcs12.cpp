#include "platform/http/pkcs12.h"

#include <initializer_list>
#include <vector>

#include "platform/http/der.h"
#include "platform/http/pem.h"
#include "platform/text/text.h"

namespace platform::http {
namespace {

constexpr std::string_view kData = "1.2.840.113549.1.7.1";
constexpr std::string_view kCertBag = "1.2.840.113549.1.12.10.1.3";
constexpr std::string_view kShroudedKeyBag = "1.2.840.113549.1.12.10.1.2";
constexpr std::string_view kX509Certificate = "1.2.840.113549.1.9.22.1";
constexpr std::string_view kLocalKeyId = "1.2.840.113549.1.9.21";
constexpr std::string_view kPbeSha1TripleDes = "1.2.840.113549.1.12.1.3";
constexpr std::string_view kSha1 = "1.3.14.3.2.26";
constexpr std::string_view kRsaEncryption = "1.2.840.113549.1.1.1";
constexpr std::string_view kEcPublicKey = "1.2.840.10045.2.1";

constexpr int kIterations = 2048;
constexpr std::size_t kSaltSize = 8;

// PKCS #12 key derivation (RFC 7292, appendix B.2) with SHA-1: `id` 1 for a key, 2 for an IV,
// 3 for the integrity key.
Result<std::string> Derive(const Pkcs12Crypto& crypto, std::string_view password, std::string_view salt,
                           char id, std::size_t size) {
  constexpr std::size_t u = 20;  // digest size
  constexpr std::size_t v = 64;  // block size
  // The password as a BMPString with its terminating zero.
  std::string bmp;
  for (char c : password) bmp += {'\0', c};
  bmp += {'\0', '\0'};
  auto fill = [](std::string_view from) {
    std::string out;
    if (from.empty()) return out;
    std::size_t length = (from.size() + v - 1) / v * v;
    while (out.size() < length) out += from.substr(0, length - out.size());
    return out;
  };
  std::string input = fill(salt) + fill(bmp);
  const std::string diversifier(v, id);
  std::string out;
  while (out.size() < size) {
    auto digest = crypto.sha1(diversifier + input, kIterations);
    if (!digest) return Fail(digest.error());
    if (digest->size() != u) return Fail("SHA-1 gave a digest of the wrong size");
    out += *digest;
    if (out.size() >= size) break;
    const std::string b = fill(*digest);
    for (std::size_t block = 0; block < input.size(); block += v) {
      unsigned carry = 1;
      for (std::size_t i = v; i-- > 0;) {
        unsigned sum = static_cast<unsigned char>(input[block + i]) + static_cast<unsigned char>(b[i]) + carry;
        input[block + i] = static_cast<char>(sum & 0xff);
        carry = sum >> 8;
      }
    }
  }
  out.resize(size);
  return out;
}

const PemBlock* FindBlock(const std::vector<PemBlock>& blocks, std::initializer_list<std::string_view> labels) {
  for (const PemBlock& block : blocks) {
    for (std::string_view label : labels) {
      if (block.label == label) return &block;
    }
  }
  return nullptr;
}

// The curve named by an EC private key (RFC 5915: version, key, [0] parameters, [1] public key).
Result<std::string> EcCurve(std::string_view key) {
  auto outer = der::Next(key);
  if (!outer || outer->tag != der::kSequence) return Fail("the EC private key is not valid DER");
  std::string_view fields = outer->content;
  while (!fields.empty()) {
    auto field = der::Next(fields);
    if (!field) return Fail("the EC private key is not valid DER");
    if (field->tag != der::ContextTag(0)) continue;
    std::string_view parameters = field->content;
    auto curve = der::Next(parameters);
    if (!curve || curve->tag != der::kOid) break;
    return der::Element(der::kOid, curve->content);
  }
  return Fail("the EC private key does not name its curve");
}

// The key as a PKCS #8 PrivateKeyInfo, which is what a PKCS #12 key bag holds.
Result<std::string> PrivateKeyInfo(std::string_view key_pem) {
  auto blocks = ReadPem(key_pem);
  if (!blocks) return Fail(blocks.error());
  if (FindBlock(*blocks, {"ENCRYPTED PRIVATE KEY"}) != nullptr) return Fail("encrypted private keys are not supported");
  const PemBlock* key = FindBlock(*blocks, {"PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY"});
  if (key == nullptr) return Fail("the key text has no private key");
  if (key->encrypted) return Fail("encrypted private keys are not supported");
  std::string_view rest = key->der;
  auto outer = der::Next(rest);
  if (!outer || outer->tag != der::kSequence || !rest.empty()) return Fail("the private key is not valid DER");
  if (key->label == "PRIVATE KEY") return key->der;
  std::string algorithm;
  if (key->label == "RSA PRIVATE KEY") {
    algorithm = der::Sequence(der::Oid(kRsaEncryption) + der::Null());
  } else {
    auto curve = EcCurve(key->der);
    if (!curve) return Fail(curve.error());
    algorithm = der::Sequence(der::Oid(kEcPublicKey) + *curve);
  }
  return der::Sequence(der::Integer(0) + algorithm + der::OctetString(key->der));
}

std::string DataContentInfo(std::string_view content) {
  return der::Sequence(der::Oid(kData) + der::Explicit(0, der::OctetString(content)));
}

std::string Bag(std::string_view type, std::string_view value, std::string_view local_key_id) {
  std::string attribute = der::Sequence(der::Oid(kLocalKeyId) + der::Set(der::OctetString(local_key_id)));
  return der::Sequence(der::Oid(type) + der::Explicit(0, value) + der::Set(attribute));
}

}  // namespace

Result<Pkcs12Archive> BuildPkcs12(std::string_view cert_pem, std::string_view key_pem, const Pkcs12Crypto& crypto) {
  auto cert_blocks = ReadPem(cert_pem);
  if (!cert_blocks) return Fail(cert_blocks.error());
  const PemBlock* cert = FindBlock(*cert_blocks, {"CERTIFICATE"});
  if (cert == nullptr) return Fail("the certificate text has no CERTIFICATE block");
  auto key_info = PrivateKeyInfo(key_pem);
  if (!key_info) return Fail(key_info.error());

  auto secret = crypto.random(16 + 2 * kSaltSize);
  if (!secret) return Fail(secret.error());
  Pkcs12Archive archive;
  archive.password = text::HexBytes(std::string_view(*secret).substr(0, 16));
  const std::string key_salt = secret->substr(16, kSaltSize);
  const std::string mac_salt = secret->substr(16 + kSaltSize, kSaltSize);

  auto des_key = Derive(crypto, archive.password, key_salt, 1, 24);
  if (!des_key) return Fail(des_key.error());
  auto des_iv = Derive(crypto, archive.password, key_salt, 2, 8);
  if (!des_iv) return Fail(des_iv.error());
  auto shrouded = crypto.des3_cbc(*des_key, *des_iv, *key_info);
  if (!shrouded) return Fail(shrouded.error());
  auto local_key_id = crypto.sha1(cert->der, 1);
  if (!local_key_id) return Fail(local_key_id.error());

  const std::string pbe = der::Sequence(der::Oid(kPbeSha1TripleDes) +
                                        der::Sequence(der::OctetString(key_salt) + der::Integer(kIterations)));
  const std::string key_bag = Bag(kShroudedKeyBag, der::Sequence(pbe + der::OctetString(*shrouded)), *local_key_id);
  const std::string cert_bag =
      Bag(kCertBag, der::Sequence(der::Oid(kX509Certificate) + der::Explicit(0, der::OctetString(cert->der))),
          *local_key_id);
  const std::string safe = der::Sequence(DataContentInfo(der::Sequence(cert_bag)) +
                                         DataContentInfo(der::Sequence(key_bag)));

  auto mac_key = Derive(crypto, archive.password, mac_salt, 3, 20);
  if (!mac_key) return Fail(mac_key.error());
  auto mac = crypto.hmac_sha1(*mac_key, safe);
  if (!mac) return Fail(mac.error());
  const std::string mac_data =
      der::Sequence(der::Sequence(der::Sequence(der::Oid(kSha1) + der::Null()) + der::OctetString(*mac)) +
                    der::OctetString(mac_salt) + der::Integer(kIterations));
  archive.der = der::Sequence(der::Integer(3) + DataContentInfo(safe) + mac_data);
  return archive;
}

}  // namespace platform::http
