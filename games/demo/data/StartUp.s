// ひかりの庭 (The Garden of Light): the engine starts here.
@@top
// route: the last choice (1 pond, 2 hill); visits: story starts; pond and hill: endings seen.
\gvar,int,route,visits,pond,hill
\gvar,img,bg,chr,spark,film,frame
\gvar,msg,mw
\gvar,btn,b_start,b_cont,b_exit,c_left,c_right
// Keys: a click or Enter reads on, A and S toggle auto and skip, F5 and F9 quick save and load,
// Escape asks whether to leave.
\scp,skey
\a,65537,"click","",0
\a,13,"keyclick","",0
\a,65,"auto","",0
\a,83,"skip","",0
\a,116,"quicksave","",0
\a,120,"quickload","",0
\a,27,"exit","",0
\go,@@title,"script\title.s"
