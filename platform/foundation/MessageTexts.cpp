// The host's message catalogues. A text names the file concerned and says what the user can do about it.
#include "foundation/Message.hpp"

#include <map>

namespace resource_core {

// The table is built on the first call and kept until the program ends, and later calls only
// search it. A key has to equal the id that BaseMsgID makes of catalogue and key, letter for
// letter: the catalogue "Zorvel:cache" may hold a colon itself, so "created" in it is found as
// "Zorvel:cache:created". The map sorts its entries, so their order here is free, but of two
// entries with one key it keeps a single one without complaint. The numbers in braces follow the
// order of a message's arguments, not of the sentence: invalidInput shows {1} before {0}. The
// compiler checks the arguments' types, but not that a text's numbers fit them.
std::string_view findMessageText(std::string_view id) {
    // clang-format off
    static const std::map<std::string_view, std::string_view> texts{
        {"Zorvel:cache:brokenLink", "Cannot pack the build through '{0}', a link that leads nowhere or round in a loop. Mend the link or remove it, and build again."},
        {"Zorvel:cache:cannotUnpackFile", "Cannot write '{0}' while unpacking '{1}'. Make sure that it is writable and that the disk has room."},
        {"Zorvel:cache:cannotWriteZorvelCache", "Cannot write the cache package '{0}'. Make sure that the disk has room."},
        {"Zorvel:cache:cannotWriteZorvelCacheDetailed", "Cannot write the cache package '{0}': {1}. Remove the cause, or delete the package to have it made anew."},
        {"Zorvel:cache:cannotWriteZorvelCachePermissionDenied", "Permission to write the cache package '{0}' was denied. Make it and its folder writable."},
        {"Zorvel:cache:created", "Packed model '{0}' into '{1}'."},
        {"Zorvel:cache:errorWritingInfoFile", "Cannot write the info file '{0}'. Make sure that its build folder exists and is writable. If a pack failed on it, build the target again: the pack has not stored its build."},
        {"Zorvel:cache:extraInformationNotFound", "The cache package '{0}' has no information for platform '{1}' and release '{2}'. Delete it and build again."},
        {"Zorvel:cache:fileRenamed", "The cache package '{0}' belongs to another model. Rename it to '{1}' or delete it."},
        {"Zorvel:cache:fileIsNoZorvelCache", "'{0}' is no cache package, or a damaged one, as its name does not end in '.zvxc'. Check the path."},
        {"Zorvel:cache:filesOfOneName", "'{0}' and '{1}' have one name, and this kind of target keeps its files in one folder, so one would be lost. Rename one of them and build again."},
        {"Zorvel:cache:folderIsNoZorvelCache", "'{0}' is a folder, not a cache package. Check the path, or move the folder out of the way of the package."},
        {"Zorvel:cache:folderOutsideSearchRoot", "The build folder '{0}' does not lie under its relative folder '{1}'. Check the host's folder settings."},
        {"Zorvel:cache:incompatibleWithCurrentRelease", "The cache package '{0}' was written by release '{1}', which release '{2}' does not know. Delete it, or use the newer release."},
        {"Zorvel:cache:incorrectNumberOfInputArguments", "The number of inputs of '{0}' must be {1}, not {2}."},
        {"Zorvel:cache:incorrectNumberOfOutputArguments", "'{0}' must be called with {1} outputs, not {2}."},
        {"Zorvel:cache:invalidInfoFile", "The info file '{0}' is damaged. Delete it and build again."},
        {"Zorvel:cache:invalidInput", "Input {1} of '{0}' must be {2}, not {3}."},
        {"Zorvel:cache:invalidModelName", "Input {1} of '{0}' is the model name '{2}', which cannot name a file. Pass a name that is not empty, '.' or '..', and holds no '/'."},
        {"Zorvel:cache:invalidRecordEntry", "Entry {1} among the further modes of model '{0}' must hold a mode, a serialised record and a preparer key."},
        {"Zorvel:cache:linkWhereCacheWrites", "'{0}' is a link, and the cache writes no package or info file through a link. Replace the link with a copy of what it leads to, or remove it, and try again. Where it stands on the way to a build folder's info file, build the target again: the pack has not stored its build."},
        {"Zorvel:cache:masterInformationNotFound", "The cache package '{0}' has no master information. Delete it and build again."},
        {"Zorvel:cache:mergeCoderSharedUtilsError", "Cannot merge the shared utility code of '{0}' into the code-generation folder. Remove the cause and unpack again."},
        {"Zorvel:cache:mergeSimSharedUtilsError", "Cannot merge the shared utility code of '{0}' into the cache folder. Remove the cause and unpack again."},
        {"Zorvel:cache:missingTargetFile", "The {1} target of model '{0}' cannot be packed, because its target file '{2}' is missing. Build the target again."},
        {"Zorvel:cache:noReadPermissions", "You may not read the cache package '{0}'. Make it readable to you, or ask its owner to."},
        {"Zorvel:cache:noWritePermissions", "The cache package '{0}' is read-only. Give its owner write permission."},
        {"Zorvel:cache:noWorkRecord", "Model '{0}' has no work record for mode {1}. Unpack that mode first."},
        {"Zorvel:cache:notAVerificationMode", "Mode {0} is not a verification mode. Pass zvcache.Modes.VRX_TG, VRX_PP or VRX_DED."},
        {"Zorvel:cache:packageTooLargeToRead", "The cache package '{0}' is not written, as a restore would refuse it: {1}. Pack fewer files, or files of shorter names."},
        {"Zorvel:cache:unableToFindZorvelCacheFile", "Cannot find the cache package '{0}'. Check its path."},
        {"Zorvel:cache:unknownMode", "Input {1} of '{0}' names no mode: '{2}'. Pass a value of zvcache.Modes, such as zvcache.Modes.SIM, or its name, such as \"SIM\"."},
        {"Zorvel:cache:unknownRegistryKey", "No relationship, preparer or unpacker is registered as '{0}'. Check the spelling of the key."},
        {"Zorvel:cache:unknownTargetFile", "The {1} target of model '{0}' cannot be packed, because the host names no target file for it. Build the target again."},
        {"Zorvel:cache:unpacked", "Unpacked the simulation target of model '{0}' from '{1}'."},
        {"Zorvel:cache:unpackedCoder", "Unpacked the generated code of referenced model '{0}' from '{1}'."},
        {"Zorvel:cache:unpackedCoderTop", "Unpacked the generated code of top model '{0}' from '{1}'."},
        {"Zorvel:cache:unsupportedFileName", "The name of '{0}' has a character that a cache package cannot hold. Rename the file."},
        {"Zorvel:cache:zipIsNoZorvelCache", "'{0}' is a ZIP file, but no cache package. Check the path, or move the file out of the way of the package."},
        {"Zorvel:cache:zorvelCacheChangedOrCorrupted", "The cache package '{0}' has been changed or is corrupted. Delete it and build again."},
        {"Zorvel:cache:zorvelCacheChangedOrCorruptedDetailed", "The cache package '{0}' has been changed or is corrupted: {1}. Delete it and build again."},
        {"Zorvel:cache:zvprjVersionMismatch", "The cache package '{0}' was written for another layout of the build folders. Delete it and build again."},
        {"Zorvel:protectedModel:CannotWriteToDir", "Cannot create '{0}'. Make its folder writable, or choose another cache folder."},
        {"Zorvel:protectedModel:CouldNotReadFile", "Cannot read '{0}'. Make sure that it exists and is readable."},

        {"VARNIX:array:TypeMismatch", "Expected {0} but got {1}."},
        {"VARNIX:builtin:TooFewInputs", "Not enough inputs."},
        {"VARNIX:builtin:TooManyInputs", "Too many inputs."},
        {"VARNIX:builtin:TooManyOutputs", "Too many outputs."},
        {"VARNIX:class:CannotConvert", "Cannot convert {0} to '{1}'."},
        {"VARNIX:class:InvalidHandle", "The object has been destroyed, or is not of this class."},
        {"VARNIX:class:ReadOnlyProperty", "Property '{1}' of class '{0}' is read-only."},
        {"VARNIX:class:UnknownClass", "There is no class '{0}'."},
        {"VARNIX:class:UnknownMember", "Class '{0}' has no member '{1}'."},
        {"VARNIX:host:InvalidRequest", "The host function '{0}' does not know the request '{1}'."},
        {"VARNIX:host:UnexpectedFailure", "{0}"},
        {"VARNIX:host:UnknownFunction", "There is no host function '{0}'."},

        {"fl:filesystem:AccessDenied", "Access to '{0}' was denied: {1}. Check its permissions."},
        {"fl:filesystem:OperationFailed", "Cannot use '{0}': {1}."},
        {"fl:i18n:InvalidUtf8", "'{0}' is not valid UTF-8. If it names a file, rename the file."},

        {"qx0:messages:CannotAddIncompatibleTypes", "An element of class '{0}' cannot be added to '{1}'."},
        {"qx0:messages:CannotCastIncompatibleTypes", "A value of type '{0}' cannot be used here."},
        {"qx0:messages:CannotCreateWithoutModel", "An element can only be created in a live model."},
        {"qx0:messages:CannotModifyProxy", "An unresolved proxy cannot be changed."},
        {"qx0:messages:DuplicateIdentifier", "The model already holds an element with the identifier {0}."},
        {"qx0:messages:IncompatibleModel", "Property '{0}' cannot hold an element of another model."},
        {"qx0:messages:InvalidDocument", "The XML document cannot be read: {0}."},
        {"qx0:messages:InvalidHandle", "The handle is empty, or its element has been destroyed."},
        {"qx0:messages:InvalidValue", "Expected a struct of initial values or an identifier such as 123e4567-e89b-42d3-a456-426614174000."},
        {"qx0:messages:ModelIsFrozen", "The model is frozen and cannot be changed."},
        {"qx0:messages:TransactionOutOfOrder", "Only the innermost open transaction can be committed."},
        {"qx0:messages:UniquenessConstraint", "Another element of the map already has this key."},
        {"qx0:messages:UnknownLiteral", "'{1}' is not a value of '{0}'."},
        {"qx0:messages:UnknownMember", "Class '{0}' has no member '{1}' that can be used this way."},
        {"qx0:messages:UnknownType", "There is no type '{0}'."},
        {"qx0:messages:UnwritableText", "'{0}' has a character that XML cannot hold."},
        {"qx0:messages:WrongArgumentCount", "The operation takes {0} arguments, not {1}."},

        {"zvhost:script:InvalidArgument", "{0}."},
    };
    // clang-format on
    const auto found = texts.find(id);
    // An unknown id is no failure here: it gives an empty view, which a caller can tell from a
    // known id because every text in the table has at least one character. The match is exact, so
    // "Zorvel:cache:created" gives "Packed model '{0}' into '{1}'.", with the braces still to be
    // filled in, while "Zorvel:cache:Created" gives the empty view. The view that is returned
    // points at a string literal, not into `id`, so it stays valid after the caller's id is gone.
    // An entry made from a string with a shorter life would break that.
    return found == texts.end() ? std::string_view() : found->second;
}

} // namespace resource_core
