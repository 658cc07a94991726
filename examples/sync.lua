-- Restores the simulation target of a model from its package, or packs it when the package lacks it.

if #arg ~= 2 then
    io.stderr:write("usage: sync.lua FOLDER MODEL\n")
    os.exit(2, true)
end
local folder, model = arg[1], arg[2]

host.cacheFolder = folder
zvcache.varx_unpackZVCacheSIM(model, model, false, "SIM", host.compiler)
local record = zvcache.varx_getZVCacheModelInfo(model, zvcache.Modes.SIM)
zvcache.varx_packZVCacheSIM(model, false, {})

local function report(outcome)
    print(("%s: %s (%s)"):format(model, outcome, record.unpackReason:getLiteral()))
end

if record.unpacked then
    report("restored")
elseif record.unpackReason == zvcache.UnpackReason.UNPACK_SKIP_UNSUPPORTED_COMPILER and not record.toBePacked then
    report("not restored, because the package holds the build of another compiler")
elseif not record.toBePacked then
    report("up to date")
else
    -- A pack passes over an incomplete target in silence, so ask the package what has happened.
    local found, package = host.call(2, "zvcache.varx_isZVCacheAvailable", model, folder)
    if found and zvcache.varx_supportsZVCacheMode(model, record.mode, package, record.release, record.platform) then
        report("packed")
    else
        report("nothing to restore and nothing to pack")
        io.stderr:write(("A pack needs %s and files in %s and in _sharedutils beside it.\n")
            :format(record.vexFileName, record.anchorDir))
        os.exit(1, true)
    end
end
