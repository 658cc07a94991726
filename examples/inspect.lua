-- Prints the releases, platforms, modes and sub-models that a package holds.

if #arg ~= 1 then
    io.stderr:write("usage: inspect.lua PACKAGE\n")
    os.exit(2, true)
end
local package = arg[1]

local function printTarget(target, name)
    print("    " .. name .. (target.compiler ~= "" and ", built with " .. target.compiler or ""))
end

local master = host.call(2, "zvcache.varx_getZVCacheMasterInformation", package)
print("model " .. master.modelName)
for _, entry in ipairs(master.entries:toArray()) do
    for _, platform in ipairs(entry.platforms:toArray()) do
        print(("  release %s, platform %s"):format(entry.release, platform))
        local extra = host.call(2, "zvcache.varx_getZVCacheExtraInformation", package, entry.release, platform)
        for _, target in ipairs(extra.entries:toArray()) do
            printTarget(target, target.mode:getLiteral())
        end
        for _, target in ipairs(extra.coderTargets:toArray()) do
            printTarget(target, ("%s (%s)"):format(target.mode:getLiteral(), target.targetSuffix))
        end
        if #extra.subModels > 0 then
            print("    sub-models: " .. table.concat(extra.subModels:toArray(), ", "))
        end
    end
end
