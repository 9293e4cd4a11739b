# The window, message and thread calls of the recording stand-in run real
# threads, which stop at the checkpoints in its clock and bitmap output.
target_link_libraries(korvent_platform_recording PUBLIC korvent_platform_thread_control)
