#include "bench/answers.h"

#include <fmt/format.h>

namespace bench {

using json = nlohmann::json;

namespace {

constexpr const char* kAPIVersion = "secretstore.qel.io/v1alpha1";
constexpr const char* kNamespace = "team1";

json ListAnswer(json items) {
  return {{"apiVersion", kAPIVersion},
          {"kind", "List"},
          {"metadata", {{"resourceVersion", "48213"}}},
          {"items", std::move(items)}};
}

json ObjectMetadata(const std::string& name, std::size_t index,
                    std::string_view namespace_name = kNamespace) {
  return {{"name", name},
          {"namespace", namespace_name},
          {"uid",
           fmt::format("6f1c2a40-{:04x}-4e7b-9d3a-{:012x}", index % 0x10000, index * 2654435761u)},
          {"resourceVersion", std::to_string(40000 + index)},
          {"creationTimestamp", "2024-05-01T12:00:00Z"},
          {"labels", {{"app", "payments"}, {"tier", index % 2 == 0 ? "backend" : "frontend"}}}};
}

}  // namespace

std::string ObjectName(std::string_view prefix, std::size_t index) {
  return fmt::format("{}-{:06}", prefix, index);
}

json SecretListAnswer(std::size_t count, std::string_view namespace_name) {
  json items = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = ObjectName("secret", i);
    json spec = {
        {"username", fmt::format("svc-payments-{}", i % 97)},
        {"password", fmt::format("pw-{:016x}", i * 0x9e3779b97f4a7c15ull)},
        // Reads back as a boolean and a number, so YAML must quote both.
        {"enabled", "true"},
        {"port", "5432"},
        {"url",
         fmt::format(
             "postgres://db-{}.payments.internal.example.com:5432/payments?sslmode=verify-full"
             "&application_name=checkout-service-{}",
             i % 13, i)},
        // Past column 80 with blanks in it: the compact layout folds it.
        {"description",
         fmt::format("Database credentials of checkout service {} in the payments cluster, rotated "
                     "every month by the platform team's automation.",
                     i)},
        {"replicas", static_cast<double>(i % 5 + 1)},
        {"quota", 1e6},
        {"rotate", i % 3 == 0},
        {"expires", nullptr},
        {"notes", "first line\nsecond line\n"},
        {"hosts", json::array({"a.example.com", "b.example.com"})},
    };
    items.push_back({{"apiVersion", kAPIVersion},
                     {"kind", "KeyValueSecret"},
                     {"metadata", ObjectMetadata(name, i, namespace_name)},
                     {"spec", std::move(spec)}});
  }
  return ListAnswer(std::move(items));
}

json PolicyListAnswer(std::size_t count) {
  json items = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = fmt::format("{}-{}", kNamespace, ObjectName("policy", i));
    json paths = json::array();
    for (int p = 0; p < 3; ++p) {
      paths.push_back(
          {{"path", fmt::format("secret/data/{}/app-{}/{}", kNamespace, i, p)},
           {"capabilities", p == 2 ? json::array({"deny"}) : json::array({"read", "list"})}});
    }
    items.push_back({{"apiVersion", kAPIVersion},
                     {"kind", "SecretStorePolicy"},
                     {"metadata", ObjectMetadata(name, i)},
                     {"spec", {{"paths", std::move(paths)}}}});
  }
  return ListAnswer(std::move(items));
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
