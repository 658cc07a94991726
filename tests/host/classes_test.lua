local t = require("harness")
local test, same, fails = t.test, t.same, t.fails
local Modes = zvcache.Modes

local id = "123e4567-e89b-42d3-a456-426614174000"

test("every class is constructed in all five forms", function()
    for name, values in pairs({
        CoderTarget = {mode = Modes.CODER, genCodeOnly = true}, FileAttributes = {packSuccess = false},
        FileAttributesHelper = {anchorDir = "folder"}, Information = {release = "r"}, MasterInformation = {modelName = "m"},
        PartAttributes = {partMap = {}}, PartInfo = {origPartName = "/a"}, ReleaseMap = {release = "r"},
        ZVCacheInfoRoot = {unpackReason = zvcache.UnpackReason.UNPACKED_NO_TARGET}, TargetChecksum = {checksum = "c"},
    }) do
        local class = zvcache[name]
        assert(class(qx.zero.Model()).identifier ~= id and class(qx.zero.Model(), id).identifier == id)
        for _, object in ipairs({class(qx.zero.Model(), values), class(qx.zero.Model(), values, id), class(qx.zero.Model(), id, values)}) do
            for property, value in pairs(values) do assert(property == "partMap" or object[property] == value) end
            assert(object:StaticMetaClass() == class.StaticMetaClass())
        end
        same(class.StaticMetaClass().qualifiedName, "zvcache." .. name)
    end
end)

test("wrong use is an error with an id", function()
    local model, Information = qx.zero.Model(), zvcache.Information
    local information = Information(model, id)
    for _, case in ipairs({
        {"CannotCreateWithoutModel", Information, information},
        {"TooFewInputs", Information},
        {"InvalidValue", Information, model, "no identifier"},
        {"InvalidValue", Information, model, id, id},
        {"InvalidValue", Information, model, {release = "r"}, {release = "r"}},
        {"DuplicateIdentifier", Information, model, id},
        {"UnknownMember", Information, model, {colour = "red"}},
        {"TypeMismatch", Information, model, {release = 1}},
        {"TypeMismatch", zvcache.TargetChecksum, model, {mode = zvcache.CachePurpose.SIMULATION}},
        {"InvalidValue", information.createIntoEntries, information, id, {checksum = "c"}},
        {"TooFewInputs", information.getSTFName, information, Modes.SIM},
        {"TooManyInputs", information.supportsMode, information, Modes.SIM, "", ""},
        {"InvalidHandle", information.supportsMode, model, Modes.SIM},
        {"UnknownMember", function() return zvcache.MasterInformation(model).supportsPlatform end},
        {"UnknownMember", function() information.colour = "red" end},
        {"ReadOnlyProperty", function() information.subModels = {"a"} end},
        {"UnknownLiteral", function() zvcache.TargetChecksum(model).mode = "FAST" end},
        {"CannotConvert", function() zvcache.TargetChecksum(model).mode = 1 end},
        {"IncompatibleModel", function() zvcache.ZVCacheInfoRoot(qx.zero.Model()).extraInformation = information end},
    }) do
        fails(table.unpack(case))
    end
end)

test("collections are live views, in the order of their keys", function()
    local information = zvcache.Information(qx.zero.Model(), {subModels = {"b", "a"}, entries = {{mode = "ACCEL"}}})
    local entries = information.entries
    assert(entries == information.entries)
    same(information.subModels:toArray(), {"a", "b"})

    local sim = information:createIntoEntries()
    fails("UniquenessConstraint", information.createIntoEntries, information)
    assert(#entries == 2 and entries:toArray()[1] == sim)
    fails("UniquenessConstraint", function() sim.mode = Modes.ACCEL end)
    sim.mode = "ZVWEBVIEW"
    assert(entries:toArray()[2] == sim and information:supportsMode(Modes.ZVWEBVIEW))

    information:addSupportedMode(Modes.CODER_TOP, "sum", "cc", "stf", "config", "x")
    local target = information.coderTargets:toArray()[1]
    same({target.targetMapKey, target.checksum, target.genCodeOnly}, {zvcache.CoderTarget.constructTargetMapKey(Modes.CODER_TOP, "x"), "sum", false})
    same(zvcache.CoderTarget.constructTargetMapKey(5, "x"), "_x")

    information, sim, target = nil, nil, nil
    collectgarbage()
    same(#entries, 2)
end)

test("a record's children are created, replaced and cleared", function(a)
    local record = zvcache.ZVCacheInfoRoot(qx.zero.Model())
    same(record.fileInfo, {})
    local first, second = record:createIntoFileInfo(), record:createIntoFileInfo({anchorDir = "x"}, id)
    assert(record.fileInfo == second and second.identifier == id and first.anchorDir == "")

    second:initialize(a)
    second.attributes.checksum = "sum"
    second:save()
    first:initialize(a)
    same({first.infoFileExists, first.attributes.checksum}, {true, "sum"})
    record.fileInfo = {}
    same(record.fileInfo, {})

    record:createIntoMasterInformation():addReleaseAndPlatform("r", "p")
    record.masterInformation:addReleaseAndPlatform("r", "q")
    same(record.masterInformation.entries:toArray()[1].platforms:toArray(), {"p", "q"})
end)

test("the info file's helper saves below the cache folder, never through a link on the way from it", function(a)
    local elsewhere, buildFolder = a .. "-elsewhere", "zvprj/sim/m"
    for _, link in ipairs({buildFolder, "zvprj/sim", "zvprj"}) do
        t.shell("rm -rf %s %s/zvprj && mkdir -p %s/%s %s/%s && rmdir %s/%s && ln -s %s %s/%s", elsewhere, a,
            elsewhere, buildFolder:sub(#link + 2), a, link, a, link, elsewhere, a, link)
        local helper = zvcache.FileAttributesHelper(qx.zero.Model())
        helper:initialize(a .. "/" .. buildFolder)
        fails("errorWritingInfoFile", helper.save, helper)
        same(t.shell("find %s -type f", elsewhere), "")
    end
end)

test("enumeration values know their literals", function()
    for value, expected in pairs({
        [zvcache.ActionType.PACK] = {2, "PACK"}, [zvcache.CachePurpose(2)] = {2, "CODE_GENERATION"},
        [Modes("VRX_DED")] = {9, "VRX_DED"}, [zvcache.UnpackReason.UNPACKED_EXTRA_CHECKS] = {7, "UNPACKED_EXTRA_CHECKS"},
        [Modes(11)] = {11, ""},
    }) do
        same({value:getValue(), value:getLiteral()}, expected)
        same(value:getPublicIdentifier(), expected[2])
    end
    assert(Modes(1) == Modes.SIM and Modes.SIM ~= zvcache.CachePurpose.SIMULATION)
    same(Modes.getValue(zvcache.ActionType.PACK), 0)
    fails("TypeMismatch", Modes, 1.5)
    fails("UnknownMember", function() return Modes.FAST end)
end)
