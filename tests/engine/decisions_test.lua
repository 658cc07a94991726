local t = require("harness")
local targets = require("targets")
local test, same, fails = t.test, t.same, t.fails
local SIM, CODER, Modes = targets.SIM, targets.CODER, zvcache.Modes

local merge = "Zorvel.ModelReference.ProtectedModel.extractSharedUtils"

-- Whether a pack of a target that was not rebuilt goes ahead.
local function packsAnyway()
    local record = SIM.record()
    SIM.pack(false)
    return record.toBePacked
end

test("each reason occurs where it should, and only two of them ask for a pack", function(a, b)
    local function expect(reason, unpacked, packed)
        same({SIM.decide(), SIM.record().unpacked, packsAnyway()}, {reason, unpacked, packed or false})
    end
    expect("UNPACK_SKIP_MISSING_OPC", false, true)
    same(t.read(a .. "/m.zvxc"), nil) -- a target that lacks files is passed over in silence
    targets.ZVWEBVIEW.buildAndPack()
    local files = SIM.build()
    expect("UNPACK_SKIP_UNSUPPORTED_MODE", false, true)
    expect("UNPACK_SKIP_OPC_CHECKSUM_MATCH", false)

    t.moveTo(b)
    host.compiler = "another"
    expect("UNPACK_SKIP_UNSUPPORTED_COMPILER", false)
    host.compiler = ""
    expect("UNPACKED_NO_TARGET", true)

    local infoFile = b .. "/zvprj/sim/m/klvinternal/zorvel_cache.xml"
    os.remove(infoFile)
    expect("UNPACK_SKIP_TARGET_CHECKSUM_MATCH", false)
    expect("UNPACK_SKIP_OPC_CHECKSUM_MATCH", false)

    os.remove(b .. "/m_sim.so")
    expect("UNPACKED_EXTRA_CHECKS", true)
    os.remove(b .. "/m_sim.so")
    os.remove(infoFile)
    expect("UNPACKED_EXTRA_CHECKS", true)

    os.remove(infoFile)
    t.write(b .. "/" .. SIM.files[1], "of another build")
    expect("UNPACKED_TARGET_CHECKSUM_MISMATCH", true)
    same(t.files(b), files)
end)

test("a pack that failed is tried again, also through a serialised record", function(a, b)
    SIM.buildAndPack(1)
    local package = t.read(a .. "/m.zvxc")
    t.shell("chmod a-w %s/m.zvxc", a)
    fails("noWritePermissions", SIM.buildAndPack, 2)
    assert(t.read(a .. "/m.zvxc") == package and zvcache.varx_isEmptyZVCacheModelInfo())

    t.shell("chmod u+w %s/m.zvxc", a)
    same(SIM.decide(), "UNPACK_SKIP_OPC_CHECKSUM_MATCH")
    local serialised = zvcache.varx_getZVCacheSerializedModel("m", Modes.SIM)
    zvcache.varx_removeAllZVCacheModelInfo()
    zvcache.varx_packZVCacheSIM("m", false, {{Modes.SIM, serialised, "SimPreparer"}})
    SIM.unpack()
    assert(not packsAnyway())

    t.moveTo(b)
    SIM.unpack()
    same(t.files(b)["m_sim.so"], "m_sim.so 2")
end)

-- In a process of its own, as the next build does it, and as a user for whom permission bits hold: root
-- first hands the folder to another user. Gives each call's error id, or "" where it succeeded.
local function asAUser(folder, name, ...)
    local script = folder .. "_build.lua"
    t.write(script, [=[
host.cacheFolder, host.codeGenFolder = arg[1], arg[1] .. "/code"
local target = require("targets")[arg[2]]
local calls = {unpack = function() target.unpack() end, pack = function() target.pack(true) end}
for i = 3, #arg do
    local succeeded, failure = pcall(calls[arg[i]])
    print(succeeded and "" or failure.id)
end]=])
    local user = ""
    if t.shell("id -u") == "0" then
        user = "setpriv --reuid=65534 --regid=65534 --clear-groups"
        if select(2, t.run(user .. " true")) ~= 0 then t.skip("root cannot act as another user here") end
        t.shell("chown -R 65534 %s && chmod a+x %s", folder, folder:match("(.*)/"))
    end
    local output = t.shell(user .. " %s %s %s %s " .. ("%s "):rep(select("#", ...)), os.getenv("ZVHOST"), script,
        folder, name, ...)
    local ids = {}
    for line in (output .. "\n"):gmatch("(.-)\n") do ids[#ids + 1] = line end
    return ids
end

-- Its stamp would fail there as well, once the package had been replaced, and so would every unpack after.
test("a pack whose build folder cannot be marked as not packed fails before it writes, naming it", function(a)
    -- A mode, its build folder, and how its klvinternal refuses the mark.
    local cases = {
        {"SIM", "zvprj/sim/m", "read-only"},
        {"ACCEL", "zvprj/accel/m", "read-only"},
        {"ACCEL", "zvprj/accel/m", "a file"},
        {"ZVWEBVIEW", "zvprj/zvwebview/m", "a file"},
    }
    for i, case in ipairs(cases) do
        local name, buildFolder, how = table.unpack(case)
        local target = targets[name]
        local folder = t.moveTo(a .. i)
        target.buildAndPack(1)
        target.unpack()
        target.build(2)
        local internal = folder .. "/" .. buildFolder .. "/klvinternal"
        local package = t.read(folder .. "/m.zvxc")
        if how == "a file" then
            t.shell("rm -r %s && echo in the way > %s", internal, internal)
            local failure = fails("errorWritingInfoFile", target.pack, true)
            assert(failure.message:find("'" .. internal .. "/", 1, true), failure.message)
        else
            t.shell("chmod 555 %s", internal)
            local ids = asAUser(folder, name, "unpack", "pack", "unpack")
            t.shell("chmod 755 %s", internal)
            same({name, how, ids}, {name, how, {"", "Zorvel:cache:errorWritingInfoFile", ""}})
        end
        same({name, how, t.read(folder .. "/m.zvxc") == package}, {name, how, true})
    end
end)

-- Generating code carries the simulation folder's agreement forward; where that folder may not be written,
-- the package is in place all the same, and the folder's next unpack judges it as after any other mode's pack.
test("a code pack whose simulation folder cannot take the agreement succeeds, and leaves it as it was", function(a)
    SIM.buildAndPack(1)
    CODER.build(1)
    local internal = a .. "/zvprj/sim/m/klvinternal"
    local infoFile = t.read(internal .. "/zorvel_cache.xml")
    local package = t.read(a .. "/m.zvxc")
    t.shell("chmod 555 %s", internal)
    local ids = asAUser(a, "CODER", "unpack", "pack")
    t.shell("chmod 755 %s", internal)
    same(ids, {"", ""})
    assert(t.read(a .. "/m.zvxc") ~= package, "the package was not replaced")
    same(t.read(internal .. "/zorvel_cache.xml"), infoFile)
end)

test("an edit replaces a target, and keeps another release beside it", function(_, b)
    host.release = "2026-1"
    local older = SIM.buildAndPack(1)
    host.release = "2026-2"
    t.write(host.cacheFolder .. "/zvprj/sim/m/dropped.c", "")
    SIM.buildAndPack(2)
    os.remove(host.cacheFolder .. "/zvprj/sim/m/dropped.c")
    local newer = SIM.buildAndPack(3)

    for release, files in pairs({["2026-1"] = older, ["2026-2"] = newer}) do
        host.release = release
        t.moveTo(b .. release)
        SIM.unpack()
        same(t.files(b .. release), files)
    end
end)

test("an edit starts from what the package holds now, not from what its unpack saw", function(_, b)
    targets.ACCEL.buildAndPack()
    CODER.unpack()
    assert(CODER.record().extraInformation:supportsMode(Modes.ACCEL))
    SIM.buildAndPack()
    targets.ZVWEBVIEW.buildAndPack()
    CODER.build()
    CODER.pack(true)
    t.moveTo(b)
    for _, target in ipairs({SIM, CODER, targets.ZVWEBVIEW}) do same(target.decide(), "UNPACKED_NO_TARGET") end
end)

test("records of further modes join a pack, and a bad one leaves the package alone", function(a, b)
    targets.ZVWEBVIEW.unpack()
    targets.ZVWEBVIEW.build()
    local record = zvcache.varx_getZVCacheSerializedModel("m", Modes.ZVWEBVIEW)
    zvcache.varx_deleteZVCacheModelInfo("m")
    SIM.unpack()
    SIM.build()
    zvcache.varx_packZVCacheSIM("m", true, {{a = Modes.ZVWEBVIEW, b = record, c = "ZVWebViewPreparer"}})

    local package = t.read(a .. "/m.zvxc")
    local unknownKind = record:gsub("<toBePacked>false", "<relationships>Nonsense</relationships><toBePacked>true")
        :gsub("<unpacked>false", "<unpacked>true")
    for _, case in ipairs({
        {"invalidRecordEntry", "text"},
        {"invalidRecordEntry", {{Modes.SIM, record}}},
        {"invalidRecordEntry", {{Modes.SIM, 1, "SimPreparer"}}},
        {"InvalidDocument", {{Modes.SIM, "<model", "SimPreparer"}}},
        {"unknownRegistryKey", {{Modes.ZVWEBVIEW, record, "NoPreparer"}}},
        {"unknownRegistryKey", {{Modes.ZVWEBVIEW, unknownKind, "ZVWebViewPreparer"}}},
    }) do
        SIM.unpack()
        fails(case[1], zvcache.varx_packZVCacheSIM, "m", true, case[2])
        assert(t.read(a .. "/m.zvxc") == package and zvcache.varx_isEmptyZVCacheModelInfo())
    end

    t.moveTo(b)
    same({SIM.decide(), targets.ZVWEBVIEW.decide()}, {"UNPACKED_NO_TARGET", "UNPACKED_NO_TARGET"})
end)

-- Unpacks into b a copy of the package packed in a, spoilt, and expects the error and nothing written.
local function failsToServe(a, b, key, spoil, model)
    t.shell("rm -rf %s", b)
    host.cacheFolder, host.zvprjVersion = a, "1"
    t.moveTo(b)
    spoil()
    local failure = fails(key, zvcache.varx_unpackZVCacheSIM, "top", model or "m", false, "SIM", "gcc")
    assert(failure.message:find(b, 1, true) and zvcache.varx_isEmptyZVCacheModelInfo())
    same(t.files(b), {})
    return failure
end

test("packages that cannot serve say why", function(a, b)
    SIM.buildAndPack()
    local file = b .. "/m.zvxc"
    local function expect(key, spoil, model) failsToServe(a, b, key, spoil, model) end
    expect("fileRenamed", function() os.rename(file, b .. "/M.zvxc") end, "M")
    expect("incompatibleWithCurrentRelease", function() zvcache.varx_updateZVCacheRelease(file, "2027-1") end)
    expect("zvprjVersionMismatch", function() host.zvprjVersion = "2" end)
    expect("zorvelCacheChangedOrCorruptedDetailed", function() t.write(file, t.read(file):sub(1, -100)) end)
    expect("invalidInfoFile", function() t.write(b .. "/zvprj/sim/m/klvinternal/zorvel_cache.xml", "") end)
end)

test("a package that this user may not read says so, and not that it is damaged", function(a, b)
    SIM.buildAndPack()
    local file = b .. "/m.zvxc"
    local failure = failsToServe(a, b, "noReadPermissions", function()
        t.shell("chmod a-r %s", file)
        if t.read(file) then t.skip("this user reads a file whatever its permission bits say") end
    end)
    assert(not failure.message:find("elete"), failure.message)
end)

test("nothing is unpacked for another target kind or a model that is being protected", function(_, b)
    SIM.buildAndPack()
    CODER.buildAndPack()
    t.moveTo(b)
    host.loadModel("secret", {protected = true})
    zvcache.varx_unpackZVCacheSIM("top", "m", false, "NONE", "gcc")
    zvcache.varx_unpackZVCacheSIM("secret", "m", false, "SIM", "gcc")
    zvcache.varx_unpackZVCacheCoder("top", "m", false, "NONE", "stf", "x", false, "config", "gcc")
    zvcache.varx_unpackZVCacheCoder("secret", "m", false, "QCG", "stf", "x", false, "config", "gcc")
    same(t.files(b), {})
    same({SIM.record().topModel, SIM.record().cacheFolder, CODER.record().STFName}, {"secret", "", "stf"})
end)

test("verbose builds are told of packs and unpacks, but not of skips", function(a, b)
    local calls = t.spy("zv")
    local function unpack() zvcache.varx_unpackZVCacheSIM("top", "m", true, "SIM", "gcc") end
    unpack()
    SIM.build()
    SIM.pack(true)
    t.moveTo(b)
    unpack()
    unpack()
    same(calls, {("zv|zv_disp_info|Packed model 'm' into '%s/m.zvxc'.|true"):format(a),
        ("zv|zv_disp_info|Unpacked the simulation target of model 'm' from '%s/m.zvxc'.|true"):format(b)})
end)

test("shared utilities are merged once, and a failed merge is not remembered", function(_, b)
    local files = SIM.buildAndPack()
    t.moveTo(b)
    t.refuse(merge)
    same(fails("mergeSimSharedUtilsError", SIM.unpack).cause.id, "test:refused")
    t.replace(merge, nil)
    SIM.unpack()
    same(t.files(b), files)

    local calls = t.spy(merge)
    for _, expected in ipairs({0, 1}) do
        os.remove(b .. "/m_sim.so")
        SIM.unpack()
        same(#calls, expected)
        zvcache.varx_clearZVCacheSUTracker()
    end
end)

test("a host error after the stamp still counts as unfinished, until a pack succeeds", function(_, b)
    SIM.buildAndPack()
    t.moveTo(b)
    t.refuse("Zorvel.ModelReference.common.updateBuildInfo")
    fails("refused", SIM.unpack)
    fails("refused", SIM.unpack)

    host.compiler = "another"
    SIM.buildAndPack(2)
    same(SIM.decide(), "UNPACK_SKIP_OPC_CHECKSUM_MATCH")
    assert(not t.shell("unzip -Z1 %s/m.zvxc", b):find("unfinished"))
end)

test("a host error in a pack deletes the records of every purpose and keeps the package", function(a)
    SIM.buildAndPack()
    local package = t.read(a .. "/m.zvxc")
    for _, name in ipairs({"coder.internal.folders.MarkerFile.getCurrentVersion", "coder.internal.getVexFileName",
        "Zorvel.packagedmodel.getZvprojMarkerFile"}) do
        CODER.unpack()
        SIM.unpack()
        t.refuse(name)
        fails("refused", SIM.pack, true)
        t.replace(name, nil)
        assert(t.read(a .. "/m.zvxc") == package and zvcache.varx_isEmptyZVCacheModelInfo())
    end
end)

test("two files of one name in a target that keeps no folders fail the pack and keep the package", function(a, b)
    local VARCACHE = targets.VARCACHE
    VARCACHE.buildAndPack()
    local package = t.read(a .. "/m.zvxc")
    local folder = a .. "/zvprj/sim/varcache/m/"
    t.write(folder .. "one/x.vxd", "one")
    t.write(folder .. "two/x.vxd", "two")
    VARCACHE.unpack()
    local failure = fails("filesOfOneName", VARCACHE.pack, true)
    assert(failure.message:find(folder .. "one/x.vxd", 1, true) and failure.message:find(folder .. "two/x.vxd", 1, true),
        failure.message)
    assert(t.read(a .. "/m.zvxc") == package, "the package was changed")

    os.remove(folder .. "two/x.vxd")
    VARCACHE.unpack()
    VARCACHE.pack(true)
    t.moveTo(b)
    same(VARCACHE.decide(), "UNPACKED_NO_TARGET")
    same(t.read(b .. "/zvprj/sim/varcache/m/x.vxd"), "one")
end)

local function packSim(model, subModels)
    local folder = host.cacheFolder
    zvcache.varx_unpackZVCacheSIM(model, model, false, "SIM", "gcc")
    t.write(("%s/%s_sim.so"):format(folder, model), model)
    t.write(folder .. "/zvprj/sim/_sharedutils/util.h", "")
    t.shell("mkdir -p %s/zvprj/sim/%s/klvinternal", folder, model)
    host.saveData(("%s/zvprj/sim/%s/klvinternal/binfo_mdlref.vxd"):format(folder, model), {infoStruct = {modelRefsAll = subModels}})
    zvcache.varx_packZVCacheSIM(model, true, {})
end

local function packRapid(subModels)
    targets.RAPID.unpack()
    targets.RAPID.build()
    host.saveData(host.cacheFolder .. "/zvprj/raccel/m/klvinternal/binfo.vxd", {infoStruct = {modelRefsAll = subModels}})
    targets.RAPID.pack(true)
end

test("sub-models are restored once each, one level deep, and leave no record", function(_, b)
    packSim("one", {"shared", "one", "absent"})
    packSim("two", {"shared"})
    packSim("shared", {"deeper"})
    packSim("deeper", {})
    packRapid({"two"})

    t.moveTo(b)
    local calls = t.spy("clear")
    zvcache.varx_unpackZVCacheSIMSubModels("top", false, {"one", "two", "one", "shared"})
    same(table.concat(calls, " "):gsub(" clear|%a+_sfun.so", ""), "clear|one_sim.so clear|shared_sim.so clear|two_sim.so")
    assert(zvcache.varx_isEmptyZVCacheModelInfo())

    t.moveTo(b .. "2")
    zvcache.varx_getZVCacheModelInfo("bystander", Modes.SIM)
    engine.unpackRapidAcceleratorUpToDateCheckOff("m")
    same(t.shell("cd %s && echo *.so", b .. "2"), "two_sim.so")
    assert(zvcache.varx_isEmptyZVCacheModelInfo())
end)

test("a sub-model name that is no plain name makes its package corrupted", function(a, b)
    for i, name in ipairs({"", ".", "..", "../escape", "a\\b"}) do
        t.moveTo(a .. i)
        packSim("m", {name})
        packRapid({name})
        t.moveTo(b .. i)
        zvcache.varx_getZVCacheModelInfo("bystander", Modes.SIM)
        fails("zorvelCacheChangedOrCorrupted", zvcache.varx_unpackZVCacheSIMSubModels, "top", false, {"m"})
        assert(zvcache.varx_isEmptyZVCacheModelInfo())
        fails("zorvelCacheChangedOrCorrupted", engine.unpackRapidAcceleratorUpToDateCheckOff, "m")
        os.remove(b .. i .. "/m.zvxc")
    end
end)
