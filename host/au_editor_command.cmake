# The Audio Unit editor command hosts the effect and the view in this process.
target_sources(orbivox_host PRIVATE au_view_session.cpp)
target_link_libraries(orbivox_host PUBLIC au_effect au_host)
