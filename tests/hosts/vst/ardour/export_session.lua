-- Loads the saved session (the plug-in restores its saved values into a fresh instance) and
-- exports FRAMES frames of the master bus with the export preset PRESET_ID.
-- The caller prepends SESSION_DIR, SESSION_NAME, EXPORT_DIR, EXPORT_NAME, FRAMES and PRESET_ID.

AudioEngine:set_backend("None (Dummy)", "", "")
local session = load_session(SESSION_DIR, SESSION_NAME)
if not session then
  print("ORBIVOX-ERROR the session does not load")
  return
end
local export = session:simple_export()
export:set_folder(EXPORT_DIR)
export:set_name(EXPORT_NAME)
export:set_range(0, FRAMES)
if export:set_preset(PRESET_ID) and export:run_export() then
  print("ORBIVOX-EXPORTED")
else
  print("ORBIVOX-ERROR the export failed")
end
io.stdout:flush()
close_session()
