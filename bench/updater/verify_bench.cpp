// Verifying a 50 MB package: the whole cost should be hashing it once.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "shell/updater/updater.h"

namespace {

using tessary::updater::Update;
using tessary::updater::Updater;
using tessary::updater::UpdaterConfig;

std::string b64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

std::string raw(const unsigned char* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// A key and a signature in minisign's formats, made here with libsodium.
struct Signed {
  std::string pubkey_text;
  std::string signature_text;
};

Signed sign(const std::vector<std::uint8_t>& data, bool prehashed) {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], id[8];
  crypto_sign_keypair(pk, sk);
  randombytes_buf(id, sizeof id);
  unsigned char sig[crypto_sign_BYTES];
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk);
  } else {
    crypto_sign_detached(sig, nullptr, data.data(), data.size(), sk);
  }
  const std::string comment = "timestamp:0\tfile:package";
  const std::string global_input = raw(sig, sizeof sig) + comment;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                       global_input.size(), sk);
  const std::string pub_file = "untrusted comment: minisign public key\n" +
                               b64(std::string("Ed") + raw(id, 8) + raw(pk, sizeof pk)) + "\n";
  const std::string sig_file = "untrusted comment: signature\n" +
                               b64(std::string(prehashed ? "ED" : "Ed") + raw(id, 8) + raw(sig, sizeof sig)) +
                               "\ntrusted comment: " + comment + "\n" + b64(raw(global, sizeof global)) + "\n";
  return {b64(pub_file), b64(sig_file)};
}

void Verify50MB(benchmark::State& state) {
  const bool prehashed = state.range(0) == 1;
  std::vector<std::uint8_t> package(50u << 20);
  randombytes_buf(package.data(), package.size());
  const Signed s = sign(package, prehashed);
  UpdaterConfig c;
  c.endpoints = {"https://updates.invalid/updates/latest.json"};
  c.pubkey = s.pubkey_text;
  c.current_version = "1.0.30";
  auto updater = Updater::create(c);
  if (!updater) {
    state.SkipWithError(updater.error().c_str());
    return;
  }
  Update update;
  update.signature = s.signature_text;
  for (auto _ : state) {
    auto ok = updater->verify(package, update);
    if (!ok) state.SkipWithError(ok.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package.size()));
  state.SetLabel(prehashed ? "prehashed (ED)" : "legacy (Ed)");
}
BENCHMARK(Verify50MB)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison: hashing the same bytes alone.
void Blake2b50MB(benchmark::State& state) {
  std::vector<std::uint8_t> package(50u << 20);
  randombytes_buf(package.data(), package.size());
  unsigned char digest[crypto_generichash_BYTES_MAX];
  for (auto _ : state) {
    crypto_generichash(digest, sizeof digest, package.data(), package.size(), nullptr, 0);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package.size()));
}
BENCHMARK(Blake2b50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
