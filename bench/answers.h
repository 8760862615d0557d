// Inputs for the benchmarks, made on the spot and always the same for the same size: list answers
// of the secret store service, request documents and client configurations.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bench {

// The name of the i-th object of a generated list ("secret-000042"); zero-padded so that the
// service's name order is the generation order.
std::string ObjectName(std::string_view prefix, std::size_t index);

// A list answer of `count` key-value secrets, as the service sends it: apiVersion, kind, metadata
// and items. Each item carries the value kinds the printers treat differently: numbers, booleans,
// null, text that must be quoted in YAML, text longer than a folded line and a multi-line text.
// The items live in `namespace_name`, as the list's URL says (standard clients check that).
nlohmann::json SecretListAnswer(std::size_t count, std::string_view namespace_name = "team1");
// A list answer of `count` policies, each with a few paths and their capabilities; names and
// paths carry the namespace, as the service requires of policies.
nlohmann::json PolicyListAnswer(std::size_t count, std::string_view namespace_name = "team1");

// A list answer of `count` key-value secrets whose only value is a PEM-like certificate: lines of
// 64 base64 characters between the BEGIN and END lines, ending with a line break, as certificate
// files do (YAML writes it as a literal block that keeps its final line break).
nlohmann::json CertificateListAnswer(std::size_t count, std::string_view namespace_name = "team1");

// The same answers as the bytes `.dump()` gives for them (compact, keys in byte order), written
// straight into one buffer sized up front. A tree of a million objects would take several times
// the text's memory and most of the service's start-up; bench_test holds the two to the same bytes.
std::string SecretListText(std::size_t count, std::string_view namespace_name = "team1");
std::string PolicyListText(std::size_t count, std::string_view namespace_name = "team1");
std::string CertificateListText(std::size_t count, std::string_view namespace_name = "team1");

// A policy request document with `paths` paths under the namespace's prefix.
std::string PolicyDocumentYAML(std::size_t paths);
// A key-value secret request document whose spec holds `keys` entries.
std::string SecretDocumentYAML(std::size_t keys);
// A host client configuration with `contexts` contexts, the first of them current, each with the
// cluster options and the namespace entry the plugin reads.
std::string ClientConfigYAML(std::size_t contexts);

}  // namespace bench
