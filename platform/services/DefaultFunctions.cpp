// What the stand-in host answers when nothing has replaced a function.
#include "services/Functions.hpp"

#include "foundation/Beneath.hpp"
#include "services/FileNameUtils.hpp"
#include "services/Settings.hpp"

#include <cstdio>
#include <map>
#include <unistd.h>

namespace standin {
namespace {

namespace fs = fl::filesystem;
using Inputs = const vyArray::Cells&;
using Result = std::optional<vyArray>;
using InvalidRequest = resource_core::MessageClass<"VARNIX:host", "InvalidRequest", std::string, fl::ustring>;

const vyArray* input(Inputs inputs, std::size_t index) {
    return index < inputs.size() ? &inputs[index] : nullptr;
}

fl::ustring text(Inputs inputs, std::size_t index) {
    return matrix::get_ustring(input(inputs, index));
}

Result path(const fs::basic_path& answer) {
    return matrix::create(answer.text());
}

// Each code target keeps its generated code in folders of its own, so that two targets of one model never
// meet in one folder.
fs::basic_path codeTargetFolder() {
    return fs::basic_path(u"zvprj") / settings().codeTarget;
}

fs::basic_path modelReferenceCode(const fl::ustring& model) {
    return codeTargetFolder() / model;
}

Result doNothing(Inputs /*inputs*/) {
    return {};
}

Result fileGenControl(Inputs inputs) {
    if (text(inputs, 0) == u"getparallelbuildinprogress") {
        return matrix::create(settings().parallelBuild);
    }
    const fl::ustring setting = text(inputs, 1);
    if (setting == u"CacheFolder") {
        return matrix::create(cacheFolder());
    }
    if (setting == u"CodeGenFolder") {
        return matrix::create(codeGenFolder());
    }
    vyErrMsgId(InvalidRequest("Zorvel.fileGenControl", setting));
}

Result getZvprojMarkerFile(Inputs inputs) {
    const fs::basic_path root = text(inputs, 1) == u"CODE_GENERATION" ? codeGenFolder() : cacheFolder();
    return path(root / u"zvprj/layout.marker");
}

Result getCoderBuildDir(Inputs inputs) {
    const fl::ustring kind = text(inputs, 1);
    if (kind == u"ModelCode") {
        return path(text(inputs, 0) + u"_" + settings().codeTarget);
    }
    if (kind == u"ModelReferenceCode") {
        return path(modelReferenceCode(text(inputs, 0)));
    }
    if (kind == u"SharedUtilityCode") {
        return path(codeTargetFolder() / u"_sharedutils");
    }
    vyErrMsgId(InvalidRequest("Zorvel.packagedmodel.getCoderBuildDir", kind));
}

// The build information lies in the model-reference code folder, and so follows the code target too.
Result infoVXDPostBuild(Inputs inputs) {
    const fs::basic_path folder = fs::basic_path(codeGenFolder()) / modelReferenceCode(text(inputs, 2));
    return path(folder / u"klvinternal" / (text(inputs, 3) == u"QCG" ? u"binfo_mdlref.vxd" : u"binfo.vxd"));
}

Result getVexFileName(Inputs inputs) {
    return matrix::create(text(inputs, 0) + (text(inputs, 1).empty() ? u"_sim" : u"_accel"));
}

Result vexext(Inputs /*inputs*/) {
    using matrix::create;
    return vyArray{vyArray::Struct{{"suffix", "platform"},
                                   {{create("so"), create("linux64")}, {create("dll"), create("win64")}}}};
}

Result zv(Inputs inputs) {
    const fl::ustring request = text(inputs, 0);
    if (request == u"rapid_accel_target_utils") {
        return path(fs::basic_path(text(inputs, 2)) / text(inputs, 3));
    }
    if (request == u"zv_disp_info") {
        std::puts(fl::i18n::to_string(text(inputs, 1)).c_str());
        std::fflush(stdout);
    } else if (request != u"vmsims") {
        vyErrMsgId(InvalidRequest("zv", request));
    }
    return {};
}

Result setStatusBarMessage(Inputs inputs) {
    if (::isatty(STDERR_FILENO) != 0) {
        const bool clear = text(inputs, 0).empty();
        const fl::ustring line = clear ? u"" : u"Unpacking " + text(inputs, inputs.size() - 1) + u"...";
        // Back to the start of the line, so that whatever is printed next takes the status bar's place.
        std::fprintf(stderr, "\r\033[K%s\r", fl::i18n::to_string(line).c_str());
    }
    return {};
}

/// Both folders lie below the root that `below` stands for, and nothing is read or written through a link.
void mergeFolder(fs::Beneath& below, const fs::basic_path& from, const fs::basic_path& into) {
    below.createDirectories(into);
    for (const fl::ustring& name : below.list(from)) {
        const fs::basic_path source = from / name;
        const fs::basic_path target = into / name;
        const auto type = below.symlinkStatus(source).type;
        if (type == fs::file_status::Type::directory) {
            mergeFolder(below, source, target);
        } else if (type == fs::file_status::Type::regular &&
                   (below.symlinkStatus(target).type != fs::file_status::Type::regular ||
                    zvu::crypto::getFileChecksum(below.openFile(source)) !=
                        zvu::crypto::getFileChecksum(below.openFile(target)))) {
            below.copyFile(source, target);
        }
    }
}

Result extractSharedUtils(Inputs inputs) {
    const vyArray::Cells* liveFolder = vyGetCells(input(inputs, 7));
    if (liveFolder == nullptr) {
        matrix::error_type_mismatch("a struct", input(inputs, 7));
    }
    const fs::basic_path root = text(inputs, 6);
    fs::Beneath below(root);
    mergeFolder(below, fs::basic_path(text(inputs, 1)) / u"_sharedutils_packaged",
                root / text(*liveFolder, 0));
    return {};
}

} // namespace

HostFunction defaultFunction(std::string_view name) {
    static const std::map<std::string_view, Result (*)(Inputs)> functions{
        {"Zorvel.ModelReference.ProtectedModel.extractSharedUtils", extractSharedUtils},
        {"Zorvel.ModelReference.common.updateBuildInfo", doNothing},
        {"Zorvel.fileGenControl", fileGenControl},
        {"Zorvel.packagedmodel.getCoderBuildDir", getCoderBuildDir},
        {"Zorvel.packagedmodel.getSimCompiler",
         [](Inputs) { return Result(matrix::create(settings().compiler)); }},
        {"Zorvel.packagedmodel.getZvprojMarkerFile", getZvprojMarkerFile},
        {"Zorvel.packagedmodel.setStatusBarMessage", setStatusBarMessage},
        {"clear", doNothing},
        {"coder.internal.folders.MarkerFile.getCurrentVersion",
         [](Inputs) { return Result(matrix::create(settings().zvprjVersion)); }},
        {"coder.internal.getVexFileName", getVexFileName},
        {"coder.internal.infoVXDPostBuild", infoVXDPostBuild},
        {"vexext", vexext},
        {"zv", zv},
    };
    const auto found = functions.find(name);
    return found == functions.end() ? nullptr : found->second;
}

} // namespace standin
