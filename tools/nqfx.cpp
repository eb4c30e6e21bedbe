// nqfx: particle descriptions as text. Compiles a description into a
// particle file, writes any particle file back as text, and checks that a
// description and a file agree in both directions.
//   nqfx compile IN.fx OUT.prt
//   nqfx text IN.prt [OUT.fx]       (standard output without OUT.fx)
//   nqfx check IN.fx FILE.prt       (exit 0 when IN.fx compiles to FILE.prt
//                                    byte for byte and FILE.prt reads back
//                                    as IN.fx)
// The text format is described in engine/particle/ParticleText.h.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/particle/ParticleText.h"

namespace
{
void PrintLog(const nqLogRecord& r)
{
    fprintf(stderr, "vantor-hw1-nqfx: %s\n", r.text);
}

bool ReadAll(const char* path, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path, "rb");
    if (!f)
    {
        fprintf(stderr, "vantor-hw1-nqfx: cannot open %s\n", path);
        return false;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return true;
}

bool WriteAll(const char* path, const void* data, size_t size)
{
    FILE* f = fopen(path, "wb");
    bool ok = f && fwrite(data, 1, size, f) == size;
    if (f && fclose(f) != 0) ok = false;
    if (!ok) fprintf(stderr, "vantor-hw1-nqfx: cannot write %s\n", path);
    return ok;
}

std::unique_ptr<nqParticle> Compile(const char* path)
{
    std::vector<uint8_t> text;
    if (!ReadAll(path, text)) return nullptr;
    return std::unique_ptr<nqParticle>(ParseParticleText((const char*)text.data(), (int)text.size(), path));
}

int Usage()
{
    fprintf(stderr, "usage: vantor-hw1-nqfx compile IN.fx OUT.prt | vantor-hw1-nqfx text IN.prt [OUT.fx] | vantor-hw1-nqfx check IN.fx FILE.prt\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    g_logHook = PrintLog;
    if (argc < 3) return Usage();
    const char* command = argv[1];
    if (strcmp(command, "compile") == 0 && argc == 4)
    {
        auto system = Compile(argv[2]);
        nq::List<uint8_t> bytes;
        if (!system || !WriteParticleBytes(system.get(), bytes)) return 1;
        return WriteAll(argv[3], bytes.Data(), (size_t)bytes.Num()) ? 0 : 1;
    }
    if (strcmp(command, "text") == 0 && (argc == 3 || argc == 4))
    {
        std::vector<uint8_t> bytes;
        if (!ReadAll(argv[2], bytes)) return 1;
        std::unique_ptr<nqParticle> system(ReadParticleBytes(bytes.data(), (int)bytes.size(), argv[2]));
        if (!system) return 1;
        std::string text = WriteParticleText(system.get());
        if (argc == 4) return WriteAll(argv[3], text.data(), text.size()) ? 0 : 1;
        fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (strcmp(command, "check") == 0 && argc == 4)
    {
        std::vector<uint8_t> source, file;
        auto system = Compile(argv[2]);
        nq::List<uint8_t> bytes;
        if (!system || !ReadAll(argv[2], source) || !ReadAll(argv[3], file) ||
            !WriteParticleBytes(system.get(), bytes))
            return 1;
        bool same = std::vector<uint8_t>(bytes.begin(), bytes.end()) == file;
        std::unique_ptr<nqParticle> back(ReadParticleBytes(file.data(), (int)file.size(), argv[3]));
        bool text = back && WriteParticleText(back.get()) == std::string(source.begin(), source.end());
        if (!same) fprintf(stderr, "vantor-hw1-nqfx: %s does not compile to %s\n", argv[2], argv[3]);
        if (!text) fprintf(stderr, "vantor-hw1-nqfx: %s does not read back as %s\n", argv[3], argv[2]);
        return same && text ? 0 : 1;
    }
    return Usage();
}
