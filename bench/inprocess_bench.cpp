// In-process hot paths of one command: reading request documents and client configurations,
// parsing the service's answer and printing it as JSON, YAML (both layouts) or a table. Each on
// a small and a large input; throughput is reported in bytes of the input read or the text made.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/answers.h"
#include "cmd/plugin/secret/common/documents.h"
#include "cmd/plugin/secret/common/item_names.h"
#include "cmd/plugin/secret/common/kinds.h"
#include "cmd/plugin/secret/common/reading.h"
#include "platform/json/answer_reader.h"
#include "platform/json/jsonpath.h"
#include "platform/yaml/emitter.h"
#include "platform/yaml/decode.h"
#include "platform/yaml/reader.h"
#include "pluginruntime/component/table_writer.h"
#include "pluginruntime/config/contexts.h"
#include "pluginruntime/config/types/clientconfig.h"
#include "tests/common/files.h"

namespace {

using nlohmann::json;

// Inputs are made once per size and kept: making them is not what is measured.
const json& SecretAnswer(std::size_t count) {
  static std::map<std::size_t, json> made;
  auto it = made.find(count);
  if (it == made.end()) it = made.emplace(count, bench::SecretListAnswer(count)).first;
  return it->second;
}

const std::string& SecretAnswerText(std::size_t count) {
  static std::map<std::size_t, std::string> made;
  auto it = made.find(count);
  if (it == made.end()) it = made.emplace(count, SecretAnswer(count).dump()).first;
  return it->second;
}

// Scratch folder for files the loaders read; it is also HOME, so the configuration lock lands
// there and not in the user's home.
tests::common::TempDir& Scratch() {
  static tests::common::TempDir dir;
  return dir;
}

std::string WriteInput(const std::string& name, const std::string& content) {
  std::string path = Scratch().File(name);
  if (!tests::common::WriteFile(path, content)) std::abort();
  return path;
}

template <class T>
bool Ok(benchmark::State& state, const platform::Result<T>& result) {
  if (result) return true;
  state.SkipWithError(result.error().text().c_str());
  return false;
}

void Throughput(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

// --- Request documents: file to typed document and JSON body. ---

template <class Load>
void LoadDocument(benchmark::State& state, const std::string& name, const std::string& content,
                  Load load) {
  const std::string path = WriteInput(name, content);
  for (auto _ : state) {
    auto loaded = load(path);
    if (!Ok(state, loaded)) break;
    benchmark::DoNotOptimize(loaded->body.data());
  }
  Throughput(state, content.size());
}

void BM_LoadPolicyYAML(benchmark::State& state) {
  const auto paths = static_cast<std::size_t>(state.range(0));
  LoadDocument(state, fmt::format("policy-{}.yaml", paths), bench::PolicyDocumentYAML(paths),
               secret::LoadPolicyYAML);
}
BENCHMARK(BM_LoadPolicyYAML)->ArgName("paths")->Arg(5)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_LoadRequestPayload(benchmark::State& state) {
  const auto keys = static_cast<std::size_t>(state.range(0));
  LoadDocument(state, fmt::format("secret-{}.yaml", keys), bench::SecretDocumentYAML(keys),
               secret::LoadRequestPayload);
}
BENCHMARK(BM_LoadRequestPayload)
    ->ArgName("keys")
    ->Arg(8)
    ->Arg(10'000)
    ->Unit(benchmark::kMicrosecond);

// --- Client configuration: text to model, then the two queries a command makes. ---

void BM_DecodeClientConfig(benchmark::State& state) {
  const std::string text = bench::ClientConfigYAML(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    pluginruntime::config::ClientConfig config;
    auto read = platform::yaml::ReadInto(text, config);
    if (!Ok(state, read)) break;
    benchmark::DoNotOptimize(config.KnownContexts.data());
  }
  Throughput(state, text.size());
}
BENCHMARK(BM_DecodeClientConfig)
    ->ArgName("contexts")
    ->Arg(3)
    ->Arg(1'000)
    ->Unit(benchmark::kMicrosecond);

// Points QEL_CONFIG at a configuration of that many contexts; returns its size.
std::size_t UseClientConfig(std::size_t contexts) {
  const std::string text = bench::ClientConfigYAML(contexts);
  setenv("QEL_CONFIG", WriteInput(fmt::format("config-{}.yaml", contexts), text).c_str(), 1);
  return text.size();
}

void BM_GetAllActiveContextsList(benchmark::State& state) {
  const std::size_t bytes = UseClientConfig(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto names = pluginruntime::config::GetAllActiveContextsList();
    if (!Ok(state, names)) break;
    benchmark::DoNotOptimize(names->data());
  }
  Throughput(state, bytes);
}
BENCHMARK(BM_GetAllActiveContextsList)
    ->ArgName("contexts")
    ->Arg(3)
    ->Arg(1'000)
    ->Unit(benchmark::kMicrosecond);

// The same read under the configuration lock.
void BM_GetContext(benchmark::State& state) {
  const std::size_t bytes = UseClientConfig(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto context = pluginruntime::config::GetContext("ctx-0");
    if (!Ok(state, context)) break;
    benchmark::DoNotOptimize(context->Name.data());
  }
  Throughput(state, bytes);
}
BENCHMARK(BM_GetContext)->ArgName("contexts")->Arg(3)->Arg(1'000)->Unit(benchmark::kMicrosecond);

// --- Answers: parsing and the three printed forms, on lists of 1,000 and 100,000 secrets. ---

// Reading and checking an answer whole, with the index of its values (the copy of the text the
// index takes over is part of it, as the command hands over the body it read).
void BM_IndexAnswer(benchmark::State& state) {
  const std::string& body = SecretAnswerText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto answer = platform::json::IndexAnswer(body);
    if (!Ok(state, answer)) break;
    benchmark::DoNotOptimize(answer->footprint());
  }
  Throughput(state, body.size());
}

const platform::json::Answer& IndexedSecretAnswer(std::size_t count) {
  static std::map<std::size_t, platform::json::Answer> made;
  auto it = made.find(count);
  if (it == made.end()) {
    auto answer = platform::json::IndexAnswer(SecretAnswerText(count));
    if (!answer) std::abort();
    it = made.emplace(count, std::move(*answer)).first;
  }
  return it->second;
}

// A printed form handed on in pieces, as the commands print it; the pieces are counted, not kept.
template <class Print>
void PrintAnswer(benchmark::State& state, Print print) {
  const platform::json::Answer& answer =
      IndexedSecretAnswer(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  const platform::json::PieceSink count = [&bytes](std::string_view piece) {
    bytes += piece.size();
  };
  for (auto _ : state) {
    bytes = 0;
    print(answer, count);
    benchmark::DoNotOptimize(bytes);
  }
  Throughput(state, bytes);
}

void BM_JSONForm(benchmark::State& state) { PrintAnswer(state, secret::PrintJSONForm); }

void BM_YAMLFormWide(benchmark::State& state) {
  PrintAnswer(state,
              [](const platform::json::Answer& answer, const platform::json::PieceSink& piece) {
                secret::PrintYAMLForm(answer, secret::kPolicyKind, piece);
              });
}

void BM_YAMLFormCompact(benchmark::State& state) {
  PrintAnswer(state,
              [](const platform::json::Answer& answer, const platform::json::PieceSink& piece) {
                secret::PrintYAMLForm(answer, secret::kSecretKind, piece);
              });
}

// Key-value secrets that each hold a certificate, as YAML with helper threads (helpers: 1) and
// without (0): a literal block that keeps its final line break ends every item, so each run a
// helper writes follows an item that ended at the start of a line.
void BM_YAMLFormCertificates(benchmark::State& state) {
  static const platform::json::Answer answer = [] {
    auto indexed = platform::json::IndexAnswer(bench::CertificateListText(100'000));
    if (!indexed) std::abort();
    return std::move(*indexed);
  }();
  const std::size_t helpers_from = state.range(0) != 0 ? platform::json::kHelpersFrom : 0;
  std::size_t bytes = 0;
  const platform::json::PieceSink count = [&bytes](std::string_view piece) {
    bytes += piece.size();
  };
  for (auto _ : state) {
    bytes = 0;
    if (!Ok(state,
            platform::yaml::Emit(answer, platform::yaml::Layout::Compact, count, helpers_from)))
      break;
    benchmark::DoNotOptimize(bytes);
  }
  Throughput(state, bytes);
}

// The list command's table: the item names read and checked from the answer with only the names
// indexed, then one line each.
void BM_ListTable(benchmark::State& state) {
  const std::string& body = SecretAnswerText(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto names = secret::ItemNamesOf(body);
    if (!Ok(state, names)) break;
    std::string text = "NAME\n";
    for (const std::string& name : **names) (text += name) += '\n';
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  Throughput(state, bytes);
}

// `list -o jsonpath=` of the names, one a line: the answer read with only the template's paths
// kept, then the template applied. Beside BM_ListTable, which reads only the names.
void BM_ListJSONPathNames(benchmark::State& state) {
  const std::string& body = SecretAnswerText(static_cast<std::size_t>(state.range(0)));
  auto path = platform::json::JSONPath::Parse(R"({range .items[*]}{.metadata.name}{"\n"}{end})");
  if (!Ok(state, path)) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    platform::json::AnswerReader reader({.keep = path->paths()}, body.size() + 1, body.size());
    auto answer = reader.ReadWhole(platform::json::MemorySource(body, std::size_t{1} << 18));
    if (!Ok(state, answer)) break;
    auto text = path->Execute(*answer);
    if (!Ok(state, text)) break;
    bytes = text->size();
    benchmark::DoNotOptimize(text->data());
  }
  Throughput(state, bytes);
}

// The output writer's table: three columns, every cell measured and padded.
void BM_RenderTable(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<std::string> header = {"name", "namespace", "created_at"};
  std::vector<std::vector<std::string>> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back(
        {bench::ObjectName("secret", i), fmt::format("team-{}", i % 7), "2024-05-01T12:00:00Z"});
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = pluginruntime::component::RenderTable(header, rows);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  Throughput(state, bytes);
}

void AnswerSizes(benchmark::internal::Benchmark* b) {
  b->ArgName("objects")->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_IndexAnswer)->Apply(AnswerSizes);
// Large arrays are written by helper threads: the calling thread's CPU time leaves their work out.
BENCHMARK(BM_JSONForm)->Apply(AnswerSizes)->UseRealTime();
BENCHMARK(BM_YAMLFormWide)->Apply(AnswerSizes)->UseRealTime();
BENCHMARK(BM_YAMLFormCompact)->Apply(AnswerSizes)->UseRealTime();
BENCHMARK(BM_ListTable)->Apply(AnswerSizes);
BENCHMARK(BM_ListJSONPathNames)->Apply(AnswerSizes);
BENCHMARK(BM_YAMLFormCertificates)
    ->ArgName("helpers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderTable)->ArgName("rows")->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("HOME", Scratch().path().c_str(), 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
