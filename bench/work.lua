-- One piece of work for the benchmark: work.lua pack|repack|restore|unchanged|add FOLDER

local work, folder = arg[1], arg[2]
local model = "plant"
host.cacheFolder = folder

if work == "add" then
    zvcache.varx_unpackZVCacheZVWebView(model)
    zvcache.varx_packZVCacheZVWebView(model, true)
    return
end

zvcache.varx_unpackZVCacheSIM(model, model, false, "SIM", host.compiler)
local reason = zvcache.varx_getZVCacheModelInfo(model, zvcache.Modes.SIM).unpackReason:getLiteral()
local expected = {
    pack = "UNPACK_SKIP_MISSING_OPC",
    repack = "UNPACK_SKIP_OPC_CHECKSUM_MATCH",
    restore = "UNPACKED_NO_TARGET",
    unchanged = "UNPACK_SKIP_OPC_CHECKSUM_MATCH",
}
assert(reason == expected[work], work .. " met " .. reason)

if work == "pack" or work == "repack" then
    zvcache.varx_packZVCacheSIM(model, true, {})
end
