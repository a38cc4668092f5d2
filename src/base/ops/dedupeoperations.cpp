#include <algorithm>
#include <string>

#include "base/app/basedapp.h"
#include "base/disk/externaldedupe.h"
#include "base/io/linebuffer.h"
#include "base/io/plaintextsource.h"
#include "base/io/reverselinereader.h"
#include "base/io/targetwriter.h"
#include "base/lines/linehashset.h"
#include "base/ops/operationtargets.h"
#include "base/ops/textoperations.h"
#include "base/run/runcontrol.h"

bool CTextOperations::DedupeStrings(std::string source, std::string target) {
    CPlainTextSource pipeCopy;
    if (!SpoolPipe(source, pipeCopy, source)) {
        return false;
    }
    if (BeyondMemory(source)) {
        return DedupeOnDisk(source, target);
    }
    if (!LoadSource(source)) {
        return false;
    }
    // The distinct lines move to the front of the buffer in order of first occurrence; the set
    // is gone before the writing starts, so only the file and its line views stay in memory.
    const size_t total = static_cast<size_t>(g_nLineCount);
    const size_t distinct = CompactDistinctLines(g_pLines, total, Control());

    CTargetWriter writer;
    writer.SetEncoding(LoadedFileEncoding());
    ApplyLineEnds(writer, source);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    WriteLines(writer, g_pLines, distinct, LineEnd::Lf);
    if (CRunControl* control = Control()) {
        const size_t removed = total - distinct;
        control->SetOutcome(removed, removed == 1 ? "duplicate removed" : "duplicates removed");
    }
    if (!SourceUnchanged()) {
        writer.Discard();
        return false;
    }
    BeginPhase(Control(), CRunControl::Phase::Saving, 0);
    if (!writer.Commit()) {
        // The runner shows this and flags the run; the old target is untouched.
        throw std::string("Error writing to file");
    }
    FreeFileLines();
    return true;
}

bool CTextOperations::DedupeOnDisk(const std::string& source, const std::string& target) {
    CRunControl* control = Control();
    CPlainTextSource plain;
    if (!OpenPlainSource(source, plain)) {
        return false;
    }
    std::string why;
    CTargetWriter writer;
    writer.SetEncoding(plain.Encoding());
    ApplyLineEnds(writer, source);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    uint64_t total = 0;
    uint64_t distinct = 0;
    if (!DedupeFileLines(plain.Path(), Budget(), writer, control, total, distinct, &why)) {
        writer.Discard();
        return Fail(why);
    }
    if (control) {
        control->CountRead(total);
        control->CountWritten(distinct);
        const uint64_t removed = total - distinct;
        control->SetOutcome(removed, removed == 1 ? "duplicate removed" : "duplicates removed");
    }
    if (!SourceUnchanged()) {
        writer.Discard();
        return false;
    }
    BeginPhase(Control(), CRunControl::Phase::Saving, 0);
    if (!writer.Commit()) {
        throw std::string("Error writing to file");
    }
    return true;
}

bool CTextOperations::RevertStrings(std::string source, std::string target) {
    CPlainTextSource pipeCopy;
    if (!SpoolPipe(source, pipeCopy, source)) {
        return false;
    }
    // A file of the engine's own form is read backwards in blocks, whatever its size: the
    // reader's one pass forward judges what the file is written in as it finds where its data
    // ends. One in another encoding is read backwards too once converted into a temporary copy,
    // when it does not fit in memory; what the reader cannot open is left to the load to tell.
    CReverseLineReader reader;
    TextEncoding encoding;
    std::string why;
    if (reader.Open(source, ReadOptions(), encoding, &why, Control()) && IsPlainUtf8(encoding)) {
        return RevertFileBackwards(reader, source, target, encoding);
    }
    if (BeyondMemory(source)) {
        CPlainTextSource plain;
        if (!OpenPlainSource(source, plain)) {
            return false;
        }
        why.clear();
        if (!reader.Open(plain.Path(), &why, Control())) {
            return Fail("Can't load file " + Shown(source) + "\n" + why);
        }
        return RevertFileBackwards(reader, source, target, plain.Encoding());
    }
    if (!LoadSource(source)) {
        return false;
    }
    CTargetWriter writer;
    writer.SetEncoding(LoadedFileEncoding());
    ApplyLineEnds(writer, source);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    std::reverse(g_pLines, g_pLines + g_nLineCount);
    WriteLines(writer, g_pLines, static_cast<size_t>(g_nLineCount));
    if (!CommitTarget(writer, target)) {
        return false;
    }
    FreeFileLines();
    return true;
}

bool CTextOperations::RevertFileBackwards(CReverseLineReader& reader, const std::string& source,
                                          const std::string& target, const TextEncoding& encoding) {
    CRunControl* control = Control();
    if (reader.DataSize() == 0) {
        // The same message as a load that found nothing.
        return Fail("Can't load file " + Shown(source) + "\nThe file is empty");
    }
    FreeFileLines();
    CTargetWriter writer;
    writer.SetEncoding(encoding);
    ApplyLineEnds(writer, source);
    if (!OpenTarget(writer, target)) {
        return false;
    }
    BeginPhase(control, CRunControl::Phase::Writing, reader.DataSize());
    uint64_t lines = 0;
    for (std::string_view line; reader.Previous(line);) {
        writer.WriteLine(line);
        if ((++lines & 0xFFFF) == 0) {
            CheckStop(control);
            if (control) {
                control->SetDone(reader.Done());
            }
        }
    }
    if (reader.Failed()) {
        writer.Discard();
        return Fail("Can't load file " + Shown(source));
    }
    CheckStop(control);
    if (control) {
        control->CountRead(lines);
        control->CountWritten(lines);
    }
    return CommitTarget(writer, target);
}
