local t = require("harness")
local targets = require("targets")
local test, same, fails = t.test, t.same, t.fails

local zvhost, examples = os.getenv("ZVHOST"), os.getenv("EXAMPLES")

test("an uncaught error is printed with its causes, and the exit code is 1", function(a, b)
    targets.SIM.buildAndPack()
    t.moveTo(b)
    t.write(a .. "/script.lua", [[
        host.cacheFolder = arg[1]
        kept = zvcache.varx_getZVCacheModelInfo("other", zvcache.Modes.SIM).subModels
        coroutine.wrap(function()
            host.functions["Zorvel.ModelReference.ProtectedModel.extractSharedUtils"] = function() error("no", 0) end
        end)()
        collectgarbage()
        zvcache.varx_unpackZVCacheSIM("m", "m", false, "SIM", "")]])
    local output, code = t.run("%s %s/script.lua %s", zvhost, a, b)
    assert(code == 1 and output:find("^Zorvel:cache:mergeSimSharedUtilsError: Cannot .*\n  caused by zvhost:script:Error: no$"), output)
    same(select(2, t.run("%s %s/missing.lua", zvhost, a)), 1)
end)

test("values cross to the host and back unchanged", function(a, b)
    local info = {modelRefsAll = {"a", "ü"}, nested = {{1, 2.5, true}, "x", {}}}
    targets.SIM.unpack()
    targets.SIM.build()
    host.saveData(a .. "/" .. targets.SIM.files[1], {infoStruct = info})
    targets.SIM.pack(true)
    t.moveTo(b)
    local received
    t.replace("Zorvel.ModelReference.common.updateBuildInfo", function(struct) received = struct end)
    targets.SIM.unpack()
    same(received, info)
end)

test("no argument brings the host down", function()
    local cyclic = {}
    cyclic[1] = cyclic
    for _, value in ipairs({cyclic, print, io.stdout, coroutine.create(print), "a\0b", {1, x = 2}, {[2] = 1}, {[true] = 1}}) do
        fails("InvalidArgument", zvcache.varx_deleteZVCacheModelInfo, value)
    end
    fails("InvalidUtf8", zvcache.varx_deleteZVCacheModelInfo, "\xff")
    fails("InvalidArgument", host.call, -1, "zvcache.varx_getZVCacheRelease")
    fails("UnknownFunction", host.call, 0, "zvcache.varx_nothing")
    fails("InvalidArgument", engine.unpackAccel, "not loaded")
    fails("TooFewInputs", engine.packVarCache, "m")
    fails("TypeMismatch", engine.packVarCache, "m", true, true, 1)
    fails("InvalidArgument", host.loadModel, "m", {colour = true})
    fails("InvalidArgument", function() host.cachefolder = "misspelt" end)
    fails("InvalidArgument", function() host.switches.nothing = 1 end)
    fails("InvalidArgument", function() host.functions.clear = 1 end)

    t.replace("Zorvel.fileGenControl", targets.SIM.unpack)
    fails("Error", targets.SIM.unpack)
end)

test("the library's switches have their defaults", function()
    same({host.switches.VRXCacheInZVXC, host.switches.LogUnpackCoderNeverRebuildZVXC, host.switches.ProtectedModelPartChecksumChecks}, {1, 0, 1})
end)

test("sync.lua packs, restores and skips, and inspect.lua shows the result", function(a, b)
    local function sync(folder) return t.run("%s %s/sync.lua %s m", zvhost, examples, folder) end
    same(select(2, sync(a)), 1)
    targets.SIM.build()
    host.saveData(a .. "/" .. targets.SIM.files[1], {infoStruct = {modelRefsAll = {"b", "a"}}})
    same({sync(a)}, {"m: packed (UNPACK_SKIP_MISSING_OPC)", 0})
    targets.CODER.buildAndPack()
    t.moveTo(b)
    same({sync(b)}, {"m: restored (UNPACKED_NO_TARGET)", 0})
    same({sync(b)}, {"m: up to date (UNPACK_SKIP_OPC_CHECKSUM_MATCH)", 0})

    same(t.shell("%s %s/inspect.lua %s/m.zvxc", zvhost, examples, b), [[
model m
  release 2026-2, platform linux64
    SIM, built with gcc
    CODER (x), built with gcc
    sub-models: a, b]])
    same({t.run("%s %s/sync.lua", zvhost, examples)}, {"usage: sync.lua FOLDER MODEL", 2})
    same({t.run("%s %s/inspect.lua", zvhost, examples)}, {"usage: inspect.lua PACKAGE", 2})
end)
