local t = require("harness")
local targets = require("targets")
local test, same, fails = t.test, t.same, t.fails
local SIM, Modes = targets.SIM, zvcache.Modes

test("counts are checked first, and inputs converted before any record is touched", function()
    SIM.unpack()
    fails("TooFewInputs", zvcache.varx_packZVCacheSIM, "m", true)
    fails("TooManyInputs", zvcache.varx_getZVCachePlatform, true, true)
    fails("TooManyOutputs", host.call, 1, "zvcache.varx_packZVCacheSIM")
    fails("TooManyOutputs", host.call, 3, "mdlref.varx_isZVXCCompatible", "missing")
    fails("TooFewInputs", mdlref.varx_isZVXCCompatible)
    fails("TypeMismatch", zvcache.varx_packZVCacheCoder, "m", true, {}, {1})
    fails("TypeMismatch", zvcache.varx_unpackZVCacheAccel, 1)
    assert(zvcache.varx_hasZVCacheModelInfo("m", Modes.SIM))
    assert(not zvcache.varx_hasZVCacheModelInfo("m", 1), "a number is no mode")
    same({host.call(1, "zvcache.varx_unpackZVCacheSIM", "m", "m", false, "SIM", "")}, {})
end)

test("the registry hands out its live records, and each gateway clears what it should", function(a)
    local record = zvcache.varx_getZVCacheModelInfo("other", Modes.RAPID)
    assert(record == zvcache.varx_getZVCacheModelInfo("other", Modes.RAPID))
    zvcache.varx_testModifyZVCacheModelInfo("other", Modes.RAPID)
    same({record.modelName, record.mode, record.cacheFolder}, {"other", Modes.RAPID, "a/path/to/cache/folder"})

    targets.CODER.unpack()
    SIM.buildAndPack()
    assert(zvcache.varx_hasZVCacheModelInfo("m", Modes.CODER), "a pack releases only its own purpose")
    assert(fails("noWorkRecord", zvcache.varx_getZVCacheSerializedModel, "m", Modes.SIM).message:find("'m'.*SIM"))
    targets.ACCEL.unpack()
    assert(not zvcache.varx_hasZVCacheModelInfo("other", Modes.RAPID))
    collectgarbage()
    same(record.modelName, "other")

    SIM.unpack()
    SIM.record().platform = "win64"
    t.write(a .. "/m_sim.dll", "")
    SIM.pack(true)
    assert(zvcache.varx_supportsZVCacheMode("m", Modes.SIM, a .. "/m.zvxc", "2026-2", "win64"))
end)

test("names and packages can be asked about without unpacking", function(a)
    same({zvcache.varx_getZVCacheExtension(), zvcache.varx_constructZVCacheFileName("m"), zvcache.varx_getZVCacheRelease(),
        zvcache.varx_getZVCachePlatform(), zvcache.varx_getZVCachePlatform(true)}, {".zvxc", "m.zvxc", "2026-2", "linux64", "all"})
    local file = a .. "/m.zvxc"
    same({host.call(2, "zvcache.varx_isZVCacheAvailable", "m", a)}, {false, ""})
    fails("unableToFindZorvelCacheFile", mdlref.varx_isZVXCCompatible, file)

    SIM.buildAndPack()
    same({host.call(2, "zvcache.varx_isZVCacheAvailable", "m", a)}, {true, file})
    same({zvcache.varx_isZVCacheAvailable("m", a)}, {true})
    assert(not zvcache.varx_supportsZVCacheMode("m", Modes.RAPID, file, "2026-2", "linux64"))
    assert(not zvcache.varx_supportsZVCacheMode("m", Modes.SIM, file, "2026-2", "all"))
    assert(zvcache.varx_isEmptyZVCacheModelInfo())

    zvcache.varx_checkZVCacheFileRenamed(file, "m")
    assert(fails("fileRenamed", zvcache.varx_checkZVCacheFileRenamed, file, "M").message:find(a .. "/M.zvxc", 1, true))
    fails("zorvelCacheChangedOrCorrupted", mdlref.varx_get_packaged_model_master_information, file)

    same({host.call(2, "mdlref.varx_isZVXCCompatible", file)}, {true, "2026-2"})
    zvcache.varx_updateZVCacheRelease(file, "2027-1")
    same({host.call(2, "mdlref.varx_isZVXCCompatible", file)}, {false, "2027-1"})

    local package = t.read(file)
    fails("cannotWriteZorvelCacheDetailed", zvcache.varx_updateZVCacheRelease, file, "no \1 XML")
    t.shell("chmod a-w %s", file)
    fails("cannotWriteZorvelCachePermissionDenied", zvcache.varx_updateZVCacheRelease, file, "2020-1")
    assert(t.read(file) == package and mdlref.varx_verify_packaged_model_read_permissions(file))
    t.shell("chmod a-r %s", file)
    -- Only the system can say, and it lets root read a file whatever its permission bits say.
    same(mdlref.varx_verify_packaged_model_read_permissions(file), t.read(file) ~= nil)
end)

test("the information of a package comes with the model that holds it", function(a)
    SIM.buildAndPack()
    local file = a .. "/m.zvxc"
    local master, model = host.call(2, "zvcache.varx_getZVCacheMasterInformation", file)
    zvcache.ZVCacheInfoRoot(model).masterInformation = master
    assert(master:supportsReleaseAndPlatform("2026-2", "linux64") and not master:supportsRelease("2026-1"))

    local extra = host.call(2, "zvcache.varx_getZVCacheExtraInformation", file, "2026-2", "linux64")
    collectgarbage()
    same({extra.modelName, extra.zvprjVersion, extra:getCompiler(Modes.SIM)}, {"m", "1", "gcc"})
    fails("extraInformationNotFound", host.call, 2, "zvcache.varx_getZVCacheExtraInformation", file, "2026-2", "all")
    same(fails("incorrectNumberOfOutputArguments", host.call, 1, "zvcache.varx_getZVCacheMasterInformation", {}).message,
        "'_getZVCacheMasterInformation' must be called with 2 outputs, not 1.")
end)

test("only a package is called damaged and to be deleted", function(a)
    SIM.buildAndPack()
    t.write(a .. "/notes.txt", "notes")
    t.write(a .. "/broken.zvxc", "broken")
    t.shell("mkdir -p %s/folder.zvxc", a)
    local cases = {
        {"folder.zvxc", "folderIsNoZorvelCache"},
        {"notes.txt", "fileIsNoZorvelCache"},
        {"broken.zvxc", "zorvelCacheChangedOrCorruptedDetailed"},
    }
    for _, case in ipairs(cases) do
        local name, key = table.unpack(case)
        local failure = fails(key, host.call, 2, "zvcache.varx_getZVCacheMasterInformation", a .. "/" .. name)
        same({name, failure.message:find("Delete it") ~= nil}, {name, key:find("Corrupted") ~= nil})
    end

    t.shell("rm %s/m.zvxc && mkdir %s/m.zvxc", a, a)
    fails("folderIsNoZorvelCache", SIM.unpack)
end)
