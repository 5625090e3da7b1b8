// corpus_gen: writes the benchmark's mail (bench/corpus.h) into a directory.
//
//   corpus_gen --out DIR [--n N] [--k K] [--seed S] [--order runs|alternate] [--zip]
//              [--split LO-HI]
//       packets into DIR/pkt/, with --zip also bundles into DIR/zip/, and
//       the facts into DIR/corpus.txt and DIR/sizes.txt; with --split the
//       same messages in packets of LO to HI messages each
//   corpus_gen --out DIR --local [--n N] [--k K] [--seed S]
//       a message base of N local messages in K conferences into DIR

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/corpus.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: corpus_gen --out DIR [--n N] [--k K] [--seed S] [--order runs|alternate] [--zip]\n"
               "                  [--split LO-HI]\n"
               "       corpus_gen --out DIR --local [--n N] [--k K] [--seed S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tw::bench::CorpusOptions options;
  std::string out;
  bool zip = false, local = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--out") out = value();
    else if (a == "--n") options.messages = std::atoi(value().c_str());
    else if (a == "--k") options.areas = std::atoi(value().c_str());
    else if (a == "--seed") options.seed = std::strtoull(value().c_str(), nullptr, 10);
    else if (a == "--zip") zip = true;
    else if (a == "--local") local = true;
    else if (a == "--split") {
      std::string range = value();
      size_t dash = range.find('-');
      if (dash == std::string::npos) return Usage();
      options.splitMin = std::atoi(range.substr(0, dash).c_str());
      options.splitMax = std::atoi(range.substr(dash + 1).c_str());
      if (options.splitMin < 1 || options.splitMax < options.splitMin) return Usage();
    }
    else if (a == "--order") {
      std::string order = value();
      if (order == "alternate") options.order = tw::bench::AreaOrder::kAlternate;
      else if (order != "runs") return Usage();
    } else {
      return Usage();
    }
  }
  if (out.empty() || options.messages < 1 || options.areas < 1 || options.areas > 250) return Usage();
  if (out.back() != '/') out += '/';
  try {
    if (local) {
      uint64_t bytes = tw::bench::WriteLocalBase(options.messages, options.areas, options.seed, out);
      std::printf("%d local messages in %d conferences, %llu bytes\n", options.messages, options.areas,
                  static_cast<unsigned long long>(bytes));
      return 0;
    }
    tw::bench::CorpusFacts facts = tw::bench::WritePacketCorpus(options, out);
    if (zip) tw::bench::WriteBundles(options, out, facts);
    std::printf("%d messages (%d echomail, %d duplicates, %d netmail) in %d packets, %llu bytes; %d bundles\n",
                facts.messages, facts.echomail, facts.duplicates, facts.netmail, facts.packets,
                static_cast<unsigned long long>(facts.packetBytes), facts.bundles);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corpus_gen: %s\n", e.what());
    return 1;
  }
}
