/*
 * Builds benchmark inputs from nothing but a size and, for list answers, a namespace, so equal
 * arguments give equal bytes. List answers come in two forms that must agree byte for byte: JSON
 * trees, and text appended directly to one string. Both draw their per-item values from the same
 * Append helpers, which the trees call through Made; a changed key or value therefore has to reach
 * both the tree code and the text code. The text side writes keys in sorted order by hand, because
 * the tree sorts them itself. The YAML documents at the end are plain formatted strings,
 * independent of the lists.
 */
#include "bench/answers.h"

#include <iterator>

#include <fmt/format.h>

namespace bench {

using json = nlohmann::json;

namespace {

constexpr const char* kAPIVersion = "secretstore.qel.io/v1alpha1";
constexpr const char* kNamespace = "team1";
constexpr const char* kListVersion = "48213";
constexpr const char* kCreated = "2024-05-01T12:00:00Z";
// The line breaks, one of them at the end, mean this text needs escaping in JSON, so the text form
// takes it from Shared rather than appending it raw.
constexpr const char* kNotes = "first line\nsecond line\n";
// Being a double, it is dumped with a fraction, as 1000000.0; an integer here would change the
// printed form.
constexpr double kQuota = 1e6;

// The generated values, each appended to `out`. The tree and the text both take them from here, so
// that only the layout around them can differ, and bench_test checks that.
auto Into(std::string& out) { return std::back_inserter(out); }

// The widths are minimums, padded with zeros. Item 1 gives 6f1c2a40-0001-4e7b-9d3a-00009e3779b1.
// The second group starts again after 65536 items, while the last one goes on growing with the
// index.
void AppendUID(std::string& out, std::size_t i) {
  fmt::format_to(Into(out), "6f1c2a40-{:04x}-4e7b-9d3a-{:012x}", i % 0x10000, i * 2654435761u);
}
void AppendResourceVersion(std::string& out, std::size_t i) {
  fmt::format_to(Into(out), "{}", 40000 + i);
}
const char* Tier(std::size_t i) { return i % 2 == 0 ? "backend" : "frontend"; }
void AppendUsername(std::string& out, std::size_t i) {
  fmt::format_to(Into(out), "svc-payments-{}", i % 97);
}
// The product wraps modulo 2^64, so it fits 16 hex digits and the password has the same length for
// any index. The multiplier is odd, so different indexes give different values: item 0 gives
// sixteen zeros, item 2 gives 3c6ef372fe94f82a.
void AppendPassword(std::string& out, std::size_t i) {
  fmt::format_to(Into(out), "pw-{:016x}", i * 0x9e3779b97f4a7c15ull);
}
// The host cycles through db-0 to db-12, but the item's index at the end keeps each URL distinct.
// Nothing in it needs JSON escaping, which is why AppendSecretItem can append it as it is; the
// same goes for the username, password and description.
void AppendURL(std::string& out, std::size_t i) {
  fmt::format_to(Into(out),
                 "postgres://db-{}.payments.internal.example.com:5432/payments?sslmode=verify-full"
                 "&application_name=checkout-service-{}",
                 i % 13, i);
}
// Past column 80 with blanks in it: the compact layout folds it.
void AppendDescription(std::string& out, std::size_t i) {
  fmt::format_to(Into(out),
                 "Database credentials of checkout service {} in the payments cluster, rotated "
                 "every month by the platform team's automation.",
                 i);
}
constexpr int kReplicasKinds = 5;
// Depends only on the index modulo kReplicasKinds, running 1 to 5, which lets Shared keep the five
// dumped forms in a table. As doubles they are written 1.0 to 5.0, not 1 to 5.
double Replicas(std::size_t i) { return static_cast<double>(i % kReplicasKinds + 1); }
bool Rotate(std::size_t i) { return i % 3 == 0; }
constexpr int kPolicyPaths = 3;
// Six digits cover indexes 0 to 999999, so name order follows generation order for lists of up to
// a million objects.
void AppendObjectName(std::string& out, std::string_view prefix, std::size_t i) {
  fmt::format_to(Into(out), "{}-{:06}", prefix, i);
}
void AppendSecretName(std::string& out, std::size_t i) { AppendObjectName(out, "secret", i); }
// The tree passes the raw namespace and has the whole name escaped on dump; the text passes the
// namespace already escaped. Both give the same bytes because the rest of the name is plain ASCII.
void AppendPolicyName(std::string& out, std::string_view namespace_name, std::size_t i) {
  out += namespace_name;
  out += '-';
  AppendObjectName(out, "policy", i);
}
void AppendPolicyPath(std::string& out, std::string_view namespace_name, std::size_t i, int p) {
  fmt::format_to(Into(out), "secret/data/{}/app-{}/{}", namespace_name, i, p);
}
// Of the paths 0, 1 and 2, the last is the one denied, so each generated policy mixes both
// capability lists.
bool PolicyDenies(int p) { return p == 2; }

// About the size of a small certificate; the first line is unique to the item.
constexpr int kCertificateLines = 12;
void AppendCertificate(std::string& out, std::size_t i) {
  static constexpr char kBase64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out += "-----BEGIN CERTIFICATE-----\n";
  // The 20 fixed characters and 44 padded hex digits make 64, the same width as the lines that
  // follow. This is the first of the kCertificateLines, so the loop below starts at 1 and adds
  // eleven more.
  fmt::format_to(Into(out), "MIIDazCCAlOgAwIBAgIU{:044x}\n", i * 0x9e3779b97f4a7c15ull);
  for (int line = 1; line < kCertificateLines; ++line) {
    for (int c = 0; c < 64; ++c)
      out += kBase64[(i * 31 + static_cast<std::size_t>(line * 67 + c * 13)) % 64];
    out += '\n';
  }
  out += "-----END CERTIFICATE-----\n";
}

// Turns an appending helper into one that returns a fresh string, so the trees can use the very
// functions the text form appends with.
template <class Append, class... Args>
std::string Made(Append append, const Args&... args) {
  std::string out;
  append(out, args...);
  return out;
}

// --- Trees ---

json ListAnswer(json items) {
  return {{"apiVersion", kAPIVersion},
          {"kind", "List"},
          {"metadata", {{"resourceVersion", kListVersion}}},
          {"items", std::move(items)}};
}

json ObjectMetadata(const std::string& name, std::size_t index, std::string_view namespace_name) {
  return {{"name", name},
          {"namespace", namespace_name},
          {"uid", Made(AppendUID, index)},
          {"resourceVersion", Made(AppendResourceVersion, index)},
          {"creationTimestamp", kCreated},
          {"labels", {{"app", "payments"}, {"tier", Tier(index)}}}};
}

// --- Text ---

// The inside of a JSON string as dump() writes it (only quotes, backslashes and control characters
// escaped; bytes that are not UTF-8 replaced rather than thrown on).
std::string Escaped(std::string_view text) {
  std::string quoted = json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
  // Drops the two quotes that dump() puts around the string. Even empty text dumps as two quotes,
  // so the subtraction cannot go below zero.
  return quoted.substr(1, quoted.size() - 2);
}

// What a list's items share, made once per list: escaped text and numbers as dump() writes them.
struct Shared {
  std::string namespace_name;  // escaped
  std::string notes;           // escaped
  std::string quota;
  std::string replicas[kReplicasKinds];

  explicit Shared(std::string_view namespace_text)
      : namespace_name(Escaped(namespace_text)),
        notes(Escaped(kNotes)),
        quota(json(kQuota).dump()) {
    // Slot k holds the text for the indexes whose remainder is k, so AppendSecretItem can look it
    // up instead of dumping a number for each item.
    for (int k = 0; k < kReplicasKinds; ++k) replicas[k] = json(Replicas(k)).dump();
  }
};

// Keys in byte order, as the tree's std::map holds them.
void AppendMetadata(std::string& out, const Shared& shared, std::size_t i,
                    void (*append_name)(std::string&, const Shared&, std::size_t)) {
  out += R"("metadata":{"creationTimestamp":")";
  out += kCreated;
  out += R"(","labels":{"app":"payments","tier":")";
  out += Tier(i);
  out += R"("},"name":")";
  append_name(out, shared, i);
  out += R"(","namespace":")";
  out += shared.namespace_name;
  out += R"(","resourceVersion":")";
  AppendResourceVersion(out, i);
  out += R"(","uid":")";
  AppendUID(out, i);
  out += R"("})";
}

// The spec's keys are in byte order too, so a new key belongs at its sorted place, not at the end.
// Quotes around a value are part of the literals: port is a string, while quota, replicas, rotate
// and expires stand bare.
void AppendSecretItem(std::string& out, const Shared& shared, std::size_t i) {
  out += R"({"apiVersion":")";
  out += kAPIVersion;
  out += R"(","kind":"KeyValueSecret",)";
  AppendMetadata(out, shared, i,
                 [](std::string& o, const Shared&, std::size_t n) { AppendSecretName(o, n); });
  out += R"(,"spec":{"description":")";
  AppendDescription(out, i);
  out += R"(","enabled":"true","expires":null,"hosts":["a.example.com","b.example.com"],"notes":")";
  out += shared.notes;
  out += R"(","password":")";
  AppendPassword(out, i);
  out += R"(","port":"5432","quota":)";
  out += shared.quota;
  out += R"(,"replicas":)";
  out += shared.replicas[i % kReplicasKinds];
  out += R"(,"rotate":)";
  out += Rotate(i) ? "true" : "false";
  out += R"(,"url":")";
  AppendURL(out, i);
  out += R"(","username":")";
  AppendUsername(out, i);
  out += R"("}})";
}

void AppendCertificateItem(std::string& out, const Shared& shared, std::size_t i) {
  out += R"({"apiVersion":")";
  out += kAPIVersion;
  out += R"(","kind":"KeyValueSecret",)";
  AppendMetadata(out, shared, i,
                 [](std::string& o, const Shared&, std::size_t n) { AppendSecretName(o, n); });
  out += R"(,"spec":{"tls.crt":")";
  // The certificate's line breaks must become \n escapes inside the JSON string, so it is made in
  // a temporary string first and then escaped whole.
  out += Escaped(Made(AppendCertificate, i));
  out += R"("}})";
}

void AppendPolicyItem(std::string& out, const Shared& shared, std::size_t i) {
  out += R"({"apiVersion":")";
  out += kAPIVersion;
  out += R"(","kind":"SecretStorePolicy",)";
  AppendMetadata(out, shared, i, [](std::string& o, const Shared& s, std::size_t n) {
    // A lambda without captures is needed to convert to the plain function pointer, so the
    // namespace arrives through Shared.
    AppendPolicyName(o, s.namespace_name, n);
  });
  out += R"(,"spec":{"paths":[)";
  for (int p = 0; p < kPolicyPaths; ++p) {
    if (p > 0) out += ',';
    out += PolicyDenies(p) ? R"({"capabilities":["deny"],"path":")"
                           : R"({"capabilities":["read","list"],"path":")";
    AppendPolicyPath(out, shared.namespace_name, i, p);
    out += R"("})";
  }
  out += "]}}";
}

// Writes head, items and tail in the order the sorted keys demand: items comes before kind and
// metadata, so those two land in the tail. Doubled braces in the format strings stand for single
// ones.
std::string ListText(std::size_t count, std::string_view namespace_name,
                     void (*append_item)(std::string&, const Shared&, std::size_t)) {
  const Shared shared(namespace_name);
  const std::string head = fmt::format(R"({{"apiVersion":"{}","items":[)", kAPIVersion);
  const std::string tail =
      fmt::format(R"(],"kind":"List","metadata":{{"resourceVersion":"{}"}}}})", kListVersion);
  // The last item has the most digits; the values taken modulo a small number (and the words chosen
  // by parity) may each be a few bytes longer elsewhere.
  constexpr std::size_t kSlack = 8;
  std::string last;
  // Rendered only to measure its length. The guard matters for an empty list, where count - 1
  // would wrap around to a huge index.
  if (count > 0) append_item(last, shared, count - 1);
  std::string out;
  // The 1 is for the comma between items. The estimate affects only reallocation: if it fell short
  // the string would grow and the result would be the same.
  out.reserve(head.size() + tail.size() + count * (last.size() + 1 + kSlack));
  out += head;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    append_item(out, shared, i);
  }
  out += tail;
  return out;
}

}  // namespace

std::string ObjectName(std::string_view prefix, std::size_t index) {
  return Made(AppendObjectName, prefix, index);
}

json SecretListAnswer(std::size_t count, std::string_view namespace_name) {
  // An explicit empty array: a default json is null, so a count of 0 would otherwise dump as null
  // where the text form writes [].
  json items = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    json spec = {
        {"username", Made(AppendUsername, i)},
        {"password", Made(AppendPassword, i)},
        // Reads back as a boolean and a number, so YAML must quote both.
        {"enabled", "true"},
        {"port", "5432"},
        {"url", Made(AppendURL, i)},
        {"description", Made(AppendDescription, i)},
        {"replicas", Replicas(i)},
        {"quota", kQuota},
        {"rotate", Rotate(i)},
        {"expires", nullptr},
        {"notes", kNotes},
        {"hosts", json::array({"a.example.com", "b.example.com"})},
    };
    items.push_back({{"apiVersion", kAPIVersion},
                     {"kind", "KeyValueSecret"},
                     {"metadata", ObjectMetadata(Made(AppendSecretName, i), i, namespace_name)},
                     {"spec", std::move(spec)}});
  }
  return ListAnswer(std::move(items));
}

json CertificateListAnswer(std::size_t count, std::string_view namespace_name) {
  json items = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    items.push_back({{"apiVersion", kAPIVersion},
                     {"kind", "KeyValueSecret"},
                     {"metadata", ObjectMetadata(Made(AppendSecretName, i), i, namespace_name)},
                     {"spec", {{"tls.crt", Made(AppendCertificate, i)}}}});
  }
  return ListAnswer(std::move(items));
}

json PolicyListAnswer(std::size_t count, std::string_view namespace_name) {
  json items = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    json paths = json::array();
    for (int p = 0; p < kPolicyPaths; ++p) {
      // json::array is spelled out because a braced list cannot be an operand of the conditional
      // operator. The path is listed first here, but dumps after capabilities, as AppendPolicyItem
      // writes it.
      paths.push_back({{"path", Made(AppendPolicyPath, namespace_name, i, p)},
                       {"capabilities",
                        PolicyDenies(p) ? json::array({"deny"}) : json::array({"read", "list"})}});
    }
    items.push_back(
        {{"apiVersion", kAPIVersion},
         {"kind", "SecretStorePolicy"},
         {"metadata", ObjectMetadata(Made(AppendPolicyName, namespace_name, i), i, namespace_name)},
         {"spec", {{"paths", std::move(paths)}}}});
  }
  return ListAnswer(std::move(items));
}

std::string SecretListText(std::size_t count, std::string_view namespace_name) {
  return ListText(count, namespace_name, AppendSecretItem);
}

std::string PolicyListText(std::size_t count, std::string_view namespace_name) {
  return ListText(count, namespace_name, AppendPolicyItem);
}

std::string CertificateListText(std::size_t count, std::string_view namespace_name) {
  return ListText(count, namespace_name, AppendCertificateItem);
}

std::string PolicyDocumentYAML(std::size_t paths) {
  std::string out = fmt::format(
      "apiVersion: v1alpha1\nkind: SecretStorePolicy\nmetadata:\n  name: {0}-payments\nspec:\n  "
      "paths:\n",
      kNamespace);
  for (std::size_t i = 0; i < paths; ++i) {
    out += fmt::format(
        "    - path: secret/data/{}/app-{}/*\n      capabilities:\n        - read\n        - "
        "list\n",
        kNamespace, i);
  }
  return out;
}

// Cycles through four kinds of value: plain text, an unquoted number, a quoted "true" that stays a
// string, and a literal block. The index in each key keeps keys unique, so the spec has exactly as
// many entries as asked for: 8 keys run from user0 to cert7.
std::string SecretDocumentYAML(std::size_t keys) {
  std::string out = fmt::format(
      "apiVersion: v1alpha1\nkind: KeyValueSecret\nmetadata:\n  name: {}-api\nspec:\n", kNamespace);
  for (std::size_t i = 0; i < keys; ++i) {
    switch (i % 4) {
      case 0: out += fmt::format("  user{}: svc-{}\n", i, i); break;
      case 1: out += fmt::format("  port{}: {}\n", i, 5000 + i); break;
      case 2: out += fmt::format("  enabled{}: \"true\"\n", i); break;
      default:
        out += fmt::format(
            "  cert{}: |\n    -----BEGIN CERTIFICATE-----\n    MIIB{:08x}\n"
            "    -----END CERTIFICATE-----\n",
            i, i);
        break;
    }
  }
  return out;
}

// The current context is fixed as ctx-0, so at least one context is needed for that name to exist.
// Regions cycle through 1 to 3: ctx-4 gets eu-west-2.
std::string ClientConfigYAML(std::size_t contexts) {
  std::string out = "contexts:\n";
  for (std::size_t i = 0; i < contexts; ++i) {
    out += fmt::format(
        "- name: ctx-{0}\n"
        "  contextType: kubernetes\n"
        "  clusterOpts:\n"
        "    endpoint: https://api-{0}.clusters.example.com:6443\n"
        "    path: /home/ci/.kube/config-{0}\n"
        "    context: admin@cluster-{0}\n"
        "  additionalMetadata:\n"
        "    namespaceName: team-{0}\n"
        "    region: eu-west-{1}\n",
        i, i % 3 + 1);
  }
  out +=
      "currentContext:\n"
      "  kubernetes: ctx-0\n"
      "clientOptions:\n"
      "  features:\n"
      "    secret:\n"
      "      beta-output: \"true\"\n"
      "  env:\n"
      "    QEL_CLI_LOG_LEVEL: \"0\"\n"
      "cli:\n"
      "  cliID: 4c2f1d9e-8a7b-4f3e-9c1d-2b3a4c5d6e7f\n";
  return out;
}

}  // namespace bench
