-- Compiles a small model once, packs it, and restores it into an empty folder without compiling.

local model = "plant"

local function quote(text)
    return "'" .. text:gsub("'", [['\'']]) .. "'"
end

local function shell(command, ...)
    local words = {...}
    for i, word in ipairs(words) do words[i] = quote(word) end
    local process = assert(io.popen(command:format(table.unpack(words))))
    local output = process:read("a")
    assert(process:close(), "this command failed: " .. command)
    return (output:gsub("\n$", ""))
end

local function write(path, text)
    local file <close> = assert(io.open(path, "w"))
    assert(file:write(text))
end

-- What the modelling product would do: generate C, and compile it into the model's extension.
local function compile(folder)
    local sim, shared = folder .. "/zvprj/sim/" .. model, folder .. "/zvprj/sim/_sharedutils"
    shell("mkdir -p %s/klvinternal %s", sim, shared)
    write(shared .. "/saturate.h", "static inline double saturate(double x) { return x > 1 ? 1 : x < -1 ? -1 : x; }\n")
    write(sim .. "/plant.c", '#include "saturate.h"\n'
        .. "double plant_step(double state, double input) { return 0.9 * state + 0.1 * saturate(input); }\n")
    shell("cd %s && %s -O2 -fPIC -I../_sharedutils -c plant.c", sim, host.compiler)
    shell("%s -shared %s/plant.o -o %s/plant_sim.so", host.compiler, sim, folder)
    host.saveData(sim .. "/klvinternal/binfo_mdlref.vxd", {infoStruct = {modelRefsAll = {}}})
end

-- Every build has this shape: unpack, compile unless that was enough, pack.
local function build(title, folder)
    host.cacheFolder = folder
    zvcache.varx_clearZVCacheSUTracker()
    zvcache.varx_unpackZVCacheSIM(model, model, false, "SIM", host.compiler)
    local record = zvcache.varx_getZVCacheModelInfo(model, zvcache.Modes.SIM)

    local mustCompile = not record.isPkgAvailable
    if mustCompile then compile(folder) end
    zvcache.varx_packZVCacheSIM(model, mustCompile, {})

    local outcome = record.toBePacked and "compiled and packed" or record.unpacked and "restored" or "nothing to do"
    print(("%-32s %-31s %s"):format(title, record.unpackReason:getLiteral(), outcome))
end

local root = shell("mktemp -d")
local _ <close> = setmetatable({}, {__close = function() shell("rm -rf %s", root) end})
local first, second = root .. "/first", root .. "/second"
shell("mkdir %s %s", first, second)

build("first folder:", first)
shell("cp %s/plant.zvxc %s", first, second)
build("second folder, package only:", second)

-- The info file belongs to its folder, and the side folder is where shared code waits to be merged.
shell("diff -r -x zorvel_cache.xml -x _sharedutils_packaged %s %s >&2", first, second)
print("  the restored files are identical to the compiled ones")

build("second folder again:", second)
