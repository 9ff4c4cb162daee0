-- Builds and saves a session on the Dummy backend: a mono track whose sine generator feeds the
-- plug-in, the plug-in's outputs wired one to one onto a master bus of MASTER_CHANNELS, and the
-- plug-in's parameters set to VALUES in index order, as a saved project restores them.
-- The caller prepends SESSION_DIR, SESSION_NAME, PLUGIN_NAME, MASTER_CHANNELS and VALUES.

local function fail(message)
  print("ORBIVOX-ERROR " .. message)
  io.stdout:flush()
end

AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(SESSION_DIR, SESSION_NAME, 48000)
if not session then
  fail("no session")
  return
end

local audio = ARDOUR.DataType("audio")
local master = session:master_out()
for _ = master:n_inputs():n_audio() + 1, MASTER_CHANNELS do
  master:input():add_port("", nil, audio)
end
for _ = master:n_outputs():n_audio() + 1, MASTER_CHANNELS do
  master:output():add_port("", nil, audio)
end

local track = session:new_audio_track(1, 8, nil, 1, "Source", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
-- Ardour's own sine generator (1 kHz), at 0 dB: the source signal has an amplitude of 1.
local sine = ARDOUR.LuaAPI.new_luaproc(session, "SinGen")
local plugin = ARDOUR.LuaAPI.new_plugin(session, PLUGIN_NAME, ARDOUR.PluginType.LXVST, "")
if sine:isnil() or plugin:isnil() then
  fail("the sine generator or the plug-in is not available")
  close_session()
  return
end
track:add_processor_by_index(sine, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param(sine, 1, 0.0)
track:add_processor_by_index(plugin, 1, nil, true)
for index, value in ipairs(VALUES) do
  ARDOUR.LuaAPI.set_processor_param(plugin, index - 1, value)
end

-- The plug-in's outputs are loudspeaker feeds: no panner on the way, output n onto master input n.
track:panner_shell():set_bypassed(true)
master:panner_shell():set_bypassed(true)
track:output():disconnect_all(nil)
for c = 0, MASTER_CHANNELS - 1 do
  track:output():audio(c):connect(master:input():audio(c):name())
end

session:save_state("", false, false, false, false, false)
close_session()
print("ORBIVOX-SAVED")
io.stdout:flush()
