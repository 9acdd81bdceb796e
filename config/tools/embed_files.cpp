// Build-time generator: writes a C++ source that embeds files.
//   embed_files pages OUT.cpp ROOT FILE...   page files, each one Brotli stream
//   embed_files raw OUT.cpp SYMBOL FILE       one file's bytes as they are
#include <brotli/encode.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed_files: cannot read %s\n", p.c_str());
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string compress(const std::string& plain) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data())) {
    std::fprintf(stderr, "embed_files: brotli failed\n");
    std::exit(1);
  }
  return {reinterpret_cast<const char*>(out.data()), size};
}

void write_array(std::ostream& os, const std::string& name, const std::string& bytes) {
  os << "alignas(8) const std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) os << "\n";
    os << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
  }
  if (bytes.empty()) os << "0";
  os << "\n};\n";
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Writes only when the content changed, so dependants are not rebuilt needlessly.
void write_if_changed(const std::filesystem::path& out, const std::string& text) {
  std::ifstream in(out, std::ios::binary);
  if (in && std::string(std::istreambuf_iterator<char>(in), {}) == text) return;
  std::ofstream os(out, std::ios::binary | std::ios::trunc);
  os << text;
  if (!os) {
    std::fprintf(stderr, "embed_files: cannot write %s\n", out.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: embed_files pages OUT ROOT FILE... | raw OUT SYMBOL FILE\n");
    return 2;
  }
  std::string mode = argv[1];
  std::ostringstream os;
  os << "// Generated at build time; do not edit.\n#include <cstddef>\n#include <cstdint>\n";
  if (mode == "raw" && argc == 5) {
    os << "namespace tessary::config {\n";
    std::string bytes = read_file(argv[4]);
    write_array(os, std::string(argv[3]) + "_data", bytes);
    os << "extern const std::uint8_t* const " << argv[3] << " = " << argv[3] << "_data;\n";
    os << "extern const std::size_t " << argv[3] << "_size = " << bytes.size() << ";\n";
    os << "}  // namespace tessary::config\n";
    write_if_changed(argv[2], os.str());
    return 0;
  }
  if (mode != "pages") return 2;
  std::filesystem::path root = argv[3];
  os << "#include \"shell/page_files.h\"\nnamespace tessary::config {\nnamespace {\n";
  std::vector<std::string> rows;
  for (int i = 4; i < argc; ++i) {
    std::filesystem::path file = argv[i];
    std::string key = "/" + std::filesystem::relative(file, root).generic_string();
    std::string plain = read_file(file);
    std::string packed = compress(plain);
    std::string name = "file" + std::to_string(i - 4);
    write_array(os, name, packed);
    rows.push_back("{" + cpp_string(key) + ", " + name + ", " + std::to_string(packed.size()) + ", " +
                   std::to_string(plain.size()) + "}");
  }
  os << "}  // namespace\n";
  os << "extern const shell::PageFile kPageFiles[] = {\n";
  for (const auto& r : rows) os << "  " << r << ",\n";
  os << "};\nextern const std::size_t kPageFileCount = " << rows.size() << ";\n";
  os << "}  // namespace tessary::config\n";
  write_if_changed(argv[2], os.str());
  return 0;
}
